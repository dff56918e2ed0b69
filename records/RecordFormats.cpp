/*
 * Sets the program-wide format settings and reads them when a time becomes text, so later changes
 * affect later texts.
 */
#include "records/RecordFormats.h"

#include "core/Unitlib.h"

void SetRecordDialogFormats() {
  FormatSettings.ShortDateFormat = "yyyy-mm-dd";
  FormatSettings.ShortTimeFormat = "hh:mm:ss";
  FormatSettings.DecimalSeparator = '.';
}

std::string ShortDateLongTimeText(TDateTime value) {
  return FormatDateTimeText(FormatSettings.ShortDateFormat, value) + " " +
         FormatDateTimeText(FormatSettings.LongTimeFormat, value);
}

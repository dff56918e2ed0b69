// The date and time texts of the record windows.
#pragma once

#include <string>

#include "core/DateTime.h"

// Short date "yyyy-mm-dd", short time "hh:mm:ss", decimal point "." for the
// whole program (the record windows set them and they stay).
void SetRecordDialogFormats();
// The short date, a blank and the long time in the program's formats.
std::string ShortDateLongTimeText(TDateTime value);

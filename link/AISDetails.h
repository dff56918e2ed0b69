// The details window of one AIS target: a heading line and a text area with
// the target's data and, when the own position is known, its distance and
// bearing. The texts are built by plain functions.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Unitlib.h"

class QLabel;
class QPlainTextEdit;
struct TAISRec;

// Text that came from a target, made safe for one line of a window: control
// bytes become blanks.
std::string AisDisplayText(const std::string& text);
// The MMSI padded with zeros to 9 digits.
std::string AisMmsiText(int32_t mmsi);
// Short date + " " + long time of the program-wide formats; the date alone
// when the time of day is 0.
std::string AisDateTimeText(TDateTime value);

// "mmsi = " + padded MMSI + "      vessel name = " + name.
std::string AisDetailsHeading(const TAISRec& target);
// The lines of the text area.
std::vector<std::string> AisDetailsLines(const TAISRec& target, const PositionRec& own, bool ownValid);

class TAISDetailsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAISDetailsForm(QWidget* parent = nullptr);

  QLabel* Label1;
  QPlainTextEdit* Memo1;
};

// Fills the window for a stored target; the caller shows it modally.
void ShowAisDetails(TAISDetailsForm& form, const TAISRec& target, const PositionRec& own, bool ownValid);

/*
 * Turns one AIS target record into the text of a details window and puts it there. Plain functions
 * build the heading and the lines from the record, the own position and a validity flag, without
 * touching a widget; ShowAisDetails calls them and writes the result into the label and the text
 * area. The form only builds its widgets, so it stays blank until ShowAisDetails has run. Name,
 * call sign, destination and time stamp pass through AisDisplayText, so a stray tab or line break
 * in them cannot split a line.
 */
#include "AISDetails.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/NumText.h"
#include "core/dd_ais.h"
#include "ui/QtText.h"

std::string AisDisplayText(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // With a signed char the byte 0xE9 would read as -23, count as below 0x20 and be blanked; as
    // unsigned it is 233 and stays.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = ' ';
  }
  return out;
}

std::string AisMmsiText(int32_t mmsi) { return ZeroPad(num::FormatInt(mmsi), 9); }

namespace {

std::string PositionLine(const std::string& label, const std::string& display, char hemisphere) {
  return label + display + " " + std::string(1, hemisphere);
}

}  // namespace

std::string AisDateTimeText(TDateTime value) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  dt::DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  std::string text = FormatDateTimeText(FormatSettings.ShortDateFormat, value);
  // Milliseconds do not count: 00:00:00.400 still shows the date alone.
  if (h != 0 || mi != 0 || s != 0) text += " " + FormatDateTimeText(FormatSettings.LongTimeFormat, value);
  return text;
}

std::string AisDetailsHeading(const TAISRec& target) {
  return "mmsi = " + AisMmsiText(target.Report.MMSI) + "      vessel name = " + AisDisplayText(target.Report.ShipName);
}

std::vector<std::string> AisDetailsLines(const TAISRec& target, const PositionRec& own, bool ownValid) {
  const AISRec& r = target.Report;
  const std::string name = AisDisplayText(r.ShipName);
  // Left unpadded because its length picks out a shore station: 2111234 has 7 characters, while
  // the padded 002111234 has 9 like a ship's number.
  const std::string mmsi = num::FormatInt(r.MMSI);
  std::vector<std::string> lines;
  lines.push_back("mmsi         = \t" + AisMmsiText(r.MMSI) + "\t" + "name   = " + name);
  lines.push_back("call sign    = \t" + AisDisplayText(r.CallSign));
  // A coast station's number has two leading zeros that a number does not show.
  lines.push_back(mmsi.size() == 7 ? "vessel type  = \tshore station" : "vessel type  = \t" + ShipTypeText(r.ShipType));
  lines.push_back("status       = \t" + NavStatusText(r.NavStatus));
  lines.push_back(PositionLine("LAT          = \t", LatDisplayText(r.Pos.Lat), r.Pos.NS));
  lines.push_back(PositionLine("LON          = \t", LonDisplayText(r.Pos.Lon), r.Pos.EW));
  lines.push_back("length X beam= \t" + num::FormatInt(r.Length) + "m X " + num::FormatGeneral(r.Beam) + "m");
  lines.push_back("draugth      = \t" + num::FormatGeneral(r.Draught) + " m");
  lines.push_back("rate of turn = \t" + RateOfTurnText(r.RateOfTurn));
  lines.push_back("speed  (SOG) = \t" + num::FormatGeneral(r.SOG) + " knots");
  lines.push_back("course (COG) = \t" + num::FormatGeneral(r.COG) + " degrees");
  lines.push_back("heading      = \t" + HeadingText(r.Heading));
  lines.push_back("destination  = \t" + AisDisplayText(r.Destination));
  lines.push_back("time stamp   = \t" + AisDisplayText(r.Timestamp));
  lines.push_back("received     = \t" + AisDateTimeText(target.LastUpdate));
  // own is read in this branch alone, so a caller may pass an unfilled position together with
  // ownValid false.
  if (ownValid) {
    lines.push_back("");
    lines.push_back("From current position to " + mmsi + (name.empty() ? "" : " (" + name + ")"));
    lines.push_back(std::string(54, '-'));
    if (!IsValidPosition(r.Pos.Lat, r.Pos.Lon, r.Pos.NS, r.Pos.EW)) {
      // No position heard from the target yet: nothing to measure to.
      lines.push_back("distance     = \tn.a.");
      lines.push_back("heading      = \tn.a.");
    } else {
      double distance = 0, bearing = 0;
      DistanceAndCourse(own, r.Pos, distance, bearing);
      // The distance is in nautical miles of 1852 m. Below 1.0 a second decimal and the meters are
      // added: 0.25 gives 0.25 n.m. and 463 meters.
      if (distance >= 1.0) lines.push_back("distance     = \t" + num::FormatFixed(distance, 1) + " n.m.");
      else
        lines.push_back("distance     = \t" + num::FormatFixed(distance, 2) + " n.m.  (" +
                        num::FormatFixed(distance * 1852.0, 0) + " meters)");
      lines.push_back("heading      = \t" + num::FormatFixed(bearing, 1));
    }
  } else {
    lines.push_back("");
    lines.push_back("NO current position available:");
    lines.push_back("---> no distance and heading to AIS-vessel computed");
    lines.push_back("");
    lines.push_back("Connect GPS device for the current position");
  }
  return lines;
}

TAISDetailsForm::TAISDetailsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("AISDetailsForm");
  setWindowTitle("AIS Details");
  resize(520, 460);
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  // By default a QLabel guesses the format, and a ship name that looks like HTML would be rendered
  // instead of shown as sent.
  Label1->setTextFormat(Qt::PlainText);
  layout->addWidget(Label1);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont fixed("Monospace");
  // Where no font is called Monospace, the hint steers Qt to a typewriter-style one; the blanks
  // that pad the labels line up only in a fixed-width font.
  fixed.setStyleHint(QFont::TypeWriter);
  Memo1->setFont(fixed);
  layout->addWidget(Memo1);
}

// The widgets get finished texts and the form keeps no reference to target, own or the store. A
// second call replaces what the first one showed.
void ShowAisDetails(TAISDetailsForm& form, const TAISRec& target, const PositionRec& own, bool ownValid) {
  form.Label1->setText(ToQ(AisDetailsHeading(target)));
  QStringList lines;
  for (const std::string& line : AisDetailsLines(target, own, ownValid)) lines << ToQ(line);
  form.Memo1->setPlainText(lines.join('\n'));
}

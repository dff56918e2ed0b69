// The range and bearing tool: a small stay-on-top window with two positions,
// the distance between them in nautical miles and the true course from the
// first to the second. The chart windows own it and feed it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

#include "core/Unitlib.h"

class QFrame;
class QLabel;

// What the window shows for a leg.
struct HeadingDisplay {
  double Range = 0;
  double Bearing = 0;
  std::string FromLat;      // LATlabel1
  std::string FromLon;      // LONLabel1
  std::string ToLat;        // LATlabel2
  std::string ToLon;        // LONlabel2
  std::string RangeText;    // Label10
  std::string BearingText;  // Label11
};
HeadingDisplay HeadingDisplayOf(const PositionRec& from, const PositionRec& to);

class THeadingForm : public QWidget {
 public:
  explicit THeadingForm(QWidget* owner = nullptr);

  void ShowHeadingAndRange(const PositionRec& from, const PositionRec& to);
  void UpdateDisplay();
  // The own fix is no longer current: the first position and the range and
  // course from it are shown empty until the next feed.
  void ShowNoCurrentPosition();

  PositionRec FromPos;
  PositionRec ToPos;
  double Range = 0;
  double Bearing = 0;

  QFrame* Panel1;
  QFrame* Panel2;
  QFrame* Panel3;
  QFrame* Panel4;
  QLabel* modeLabel;
  QLabel* Label8;
  QLabel* Label1;
  QLabel* LATlabel1;
  QLabel* LONLabel1;
  QLabel* Label6;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* LATlabel2;
  QLabel* LONlabel2;
  QLabel* Label7;
  QLabel* Label9;
  QLabel* Label10;
  QLabel* Label11;

 protected:
  // FormClose: asks the charts to redraw and hides the window.
  void closeEvent(QCloseEvent* event) override;
};

// The one tool window; null until a chart window creates it.
extern QPointer<THeadingForm> HeadingForm;
// The tool window, created with owner when there is none; an existing one
// moves to owner (the window that feeds it), its flags kept.
THeadingForm* EnsureHeadingForm(QWidget* owner);
// The tool exists, is shown and is the active window: the chart windows feed
// it and draw its arrow only then.
bool HeadingToolActive();
// Closes and releases the tool window (a chart window that closes).
void ReleaseHeadingForm();

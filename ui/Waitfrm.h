// The progress window of long operations: a message above a progress bar,
// on top, centred on the screen, shown as soon as it exists; closing frees it.
#pragma once

#include <QWidget>
#include <string>

class QLabel;
class QProgressBar;

class TWaitForm : public QWidget {
  Q_OBJECT
 public:
  explicit TWaitForm(QWidget* parent = nullptr);
  ~TWaitForm() override;

  // width 0: window 250 and bar 225 pixels; else the window that wide and the
  // bar 25 narrower. Position 0, message empty; maximum 0 keeps the bar's
  // maximum; an empty hint removes the bar's tooltip.
  void Setup(int width, int maximum, const std::string& hint);
  // Message and position, painted at once.
  void ShowStep(const std::string& message, int position);

  QLabel* MessagePanel;
  QProgressBar* ProgressBar1;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceControls();
  void CentreOnScreen();
};

// The one progress window, or null.
extern TWaitForm* WaitForm;

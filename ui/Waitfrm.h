// The progress window of long operations: a message above a progress bar,
// on top, centred on the screen, shown as soon as it exists; closing frees it.
// An operation that can stop offers a Cancel button: then closing the window
// (or Escape) asks the same, and the window stays until the operation ends.
#pragma once

#include <QWidget>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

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
  // Shows or hides the Cancel button; showing it clears an earlier request.
  void OfferCancel(bool on);
  bool CancelOffered() const { return cancelOffered_; }
  // What the Cancel button does: the operation is asked to stop; the button
  // says so until it does.
  void RequestCancel();
  bool CancelRequested() const { return cancelRequested_; }

  QLabel* MessagePanel;
  QProgressBar* ProgressBar1;
  QPushButton* CancelButton;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void PlaceControls();
  void CentreOnScreen();
  int HeightNeeded() const;

  bool cancelOffered_ = false;
  bool cancelRequested_ = false;
};

// The one progress window, or null.
extern TWaitForm* WaitForm;

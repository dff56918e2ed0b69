// The frame dialog: the chart a sub-frame links to and its border colour.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "core/MapRec.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TSubFrameForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSubFrameForm(QWidget* parent = nullptr);
  ~TSubFrameForm() override;

  void LoadFrame(const SubFrameRec& frame, int32_t slot);
  // Leaves the fields of the frame that this dialog does not edit untouched.
  void StoreFrame(SubFrameRec& frame) const;
  std::string PickChartFile(const std::string& current);
  void ColorPanelClick();
  void EraseClick();

  // Read-only for the user; it changes through FileButton, EraseButton or LoadFrame.
  QLineEdit* NameEdit;
  QPushButton* FileButton;
  QLabel* ColorPanel;
  QPushButton* EraseButton;
  QPushButton* OKButton;
  // Red is the lowest byte, so 255 is pure red until LoadFrame replaces it.
  int32_t Colour = 255;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowColour();
};

extern TSubFrameForm* SubFrameForm;

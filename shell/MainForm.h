// The main window.
#pragma once

#include <QMainWindow>

#include "core/MainMessages.h"

class QLabel;

class TMainForm : public QMainWindow, public MainMessageReceiver {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // The main-window messages (loading panel, GRIB label switch, AIS check).
  void WMUser(int32_t code, int32_t lParam) override;
  // The AIS proximity alarm after a new own position.
  void CheckAISProximity();

  QLabel* LoadPanel;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceLoadPanel();
  MainMessageReceiver* previousReceiver_ = nullptr;
};

// The one main window of the run, or null.
TMainForm* MainForm();

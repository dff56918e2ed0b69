// The one window of the converter: two layouts, a timer that runs the
// converter once, and the Close buttons.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

#include "decoder/AeolyxRun.h"

// Holds one converter run with its arguments and result, and shows its progress in child widgets.
// Construction already starts the timer, so the caller only has to show the window and enter the
// event loop. The widgets are owned through their Qt parents and must not be deleted separately.
class TForm1 : public QWidget {
  Q_OBJECT
 public:
  TForm1(std::vector<std::string> args, std::string programDir, std::string folderError, std::string programPath,
         QWidget* parent = nullptr);
  ~TForm1() override;

  void SetCompactLayout(bool compact);
  int32_t Result() const { return result_; }
  bool QuietRun() const { return run_.quietRun; }

  QWidget* Panel1 = nullptr;
  QWidget* Panel2 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QListWidget* RecordsListBox = nullptr;
  QListWidget* DataTypeListBox = nullptr;
  QTimer* Timer1 = nullptr;

 signals:
  // Emitted after the run only when the window stays open.
  void Finished(int result);

 private slots:
  void Timer1Timer();
  void BitBtn1Click();
  void BitBtn2Click();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void FormCreate();
  // Its view callbacks capture this window, so they must not be called after it is gone.
  aeolyx::ConverterRun run_;
  std::vector<std::string> args_;
  int32_t result_ = 0;
};

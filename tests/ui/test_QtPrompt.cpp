// The Qt message box of the prompt seam: the answer the Enter key gives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "ui/QtPrompt.h"

namespace {

// Presses key on the next message box, from inside its own event loop.
void PressOnNextBox(Qt::Key key) {
  auto* timer = new QTimer(qApp);
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, key, tries] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      QTest::keyClick(box, key);
      timer->deleteLater();
    } else if (++*tries > 500) {
      timer->deleteLater();
      if (QWidget* w = QApplication::activeModalWidget()) w->close();  // the test fails on the answer
    }
  });
  timer->start(10);
}

}  // namespace

TEST(QtPromptEnter, DestructiveQuestionsKeepOthersGoOn) {
  struct Row {
    unsigned buttons;
    prompt::Answer enter;
  } rows[] = {
      {prompt::Yes | prompt::No | prompt::Destructive, prompt::Answer::No},
      {prompt::Ok | prompt::Cancel | prompt::Destructive, prompt::Answer::Cancel},
      {prompt::Yes | prompt::No, prompt::Answer::Yes},
      {prompt::Ok | prompt::Cancel, prompt::Answer::Ok},
      {prompt::Ok, prompt::Answer::Ok},
      {prompt::Cancel, prompt::Answer::Cancel},
  };
  QtPrompt qt;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.buttons);
    EXPECT_EQ(prompt::EnterAnswer(row.buttons), row.enter);
    PressOnNextBox(Qt::Key_Return);
    EXPECT_EQ(qt.Message(prompt::Kind::Confirmation, "Confirm", "Delete it ?", row.buttons), row.enter);
  }
}

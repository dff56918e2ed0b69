// The syntax-error dialog of the plot file: a picture, the message and the
// offending lines. It is created hidden and nothing shows it.
#pragma once

#include <QDialog>
#include <QPointer>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TSyntaxErrorDlg : public QDialog {
 public:
  explicit TSyntaxErrorDlg(QWidget* parent = nullptr);

  QFrame* Panel1;
  QLabel* Image1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QPlainTextEdit* Memo1;
  QPushButton* OKBtn;
};

// The instance created at program start, owned by its parent window.
extern QPointer<TSyntaxErrorDlg> SyntaxErrorDlg;
TSyntaxErrorDlg* CreateSyntaxErrorDlg(QWidget* owner);

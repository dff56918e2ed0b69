/*
 * Builds a fixed-size dialog for syntax errors, its widgets placed by hand, and hands out one
 * shared instance. CreateSyntaxErrorDlg makes it on the first call and returns the same one while
 * it lives.
 */
#include "plot/syntax.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

// Turns null by itself when the dialog is destroyed, for instance along with its parent, so the
// next CreateSyntaxErrorDlg builds a new one instead of returning a dangling pointer.
QPointer<TSyntaxErrorDlg> SyntaxErrorDlg;

namespace {
QLabel* BoldLabel(QWidget* parent, const char* name, const char* text) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  return label;
}
}  // namespace

TSyntaxErrorDlg::TSyntaxErrorDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SyntaxErrorDlg"));
  setWindowTitle(QStringLiteral("Dialog"));
  setFixedSize(384, 260);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Sunken);
  Panel1->setGeometry(8, 8, 281, 244);

  Image1 = new QLabel(Panel1);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
  Image1->setGeometry(8, 8, 32, 32);

  Label1 = BoldLabel(Panel1, "Label1", "Syntax error :");
  Label1->setGeometry(48, 8, 120, 16);
  Label2 = BoldLabel(Panel1, "Label2", "(plot.ini)");
  Label2->setGeometry(172, 8, 100, 16);

  Label3 = new QLabel(Panel1);
  Label3->setObjectName(QStringLiteral("Label3"));
  // Keeps QLabel from guessing the format: text that looks like markup is shown as written.
  Label3->setTextFormat(Qt::PlainText);
  Label3->setGeometry(48, 28, 225, 16);

  Memo1 = new QPlainTextEdit(Panel1);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  QFont mono(QStringLiteral("Courier New"));
  mono.setStyleHint(QFont::TypeWriter);
  Memo1->setFont(mono);
  Memo1->setGeometry(8, 52, 265, 184);

  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  OKBtn->setGeometry(300, 8, 75, 25);
  // Accepting closes the dialog without deleting it, so the shared instance can be shown again.
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

  hide();
}

// The owner counts only when a dialog is made; later calls leave the existing one with its first
// parent.
TSyntaxErrorDlg* CreateSyntaxErrorDlg(QWidget* owner) {
  if (!SyntaxErrorDlg) SyntaxErrorDlg = new TSyntaxErrorDlg(owner);
  return SyntaxErrorDlg;
}

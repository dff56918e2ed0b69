/*
 * Builds the converter window, lets the run write into it through callbacks, and turns the outcome
 * into the program's exit code. The constructor creates the widgets, fills run_.view with lambdas
 * that capture the window, calls FormCreate and starts a one-shot timer. When that fires,
 * Timer1Timer runs the converter on the GUI thread, copies the summary keys to the list boxes and
 * closes the output files. It then either closes the window or shows the Close buttons, and
 * closeEvent passes result_ to the event loop as its exit code.
 */
#include "Form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <exception>

namespace {
// The size is passed along, so a zero byte inside the text does not cut it short.
QString Q(const std::string& s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

TForm1::TForm1(std::vector<std::string> args, std::string programDir, std::string folderError, std::string programPath,
               QWidget* parent)
    : QWidget(parent), args_(std::move(args)) {
  setObjectName("Form1");
  setWindowTitle("aeolyx.exe : teglar for Windows");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  run_.programDir = std::move(programDir);
  run_.folderError = std::move(folderError);
  run_.programPath = std::move(programPath);

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Label1 = new QLabel(Panel1);
  Label1->setObjectName("Label1");
  Label2 = new QLabel(Panel1);
  Label2->setObjectName("Label2");
  Label5 = new QLabel("Result :", Panel1);
  Label5->setObjectName("Label5");
  Label6 = new QLabel(Panel1);
  Label6->setObjectName("Label6");
  // Plain text keeps a label from reading text such as "<b>" as markup.
  for (QLabel* l : {Label1, Label2, Label6}) l->setTextFormat(Qt::PlainText);
  Memo1 = new QPlainTextEdit(Panel1);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont mono("Courier New", 8);
  mono.setStyleHint(QFont::Monospace);
  Memo1->setFont(mono);
  Label1->setGeometry(8, 8, 905, 16);
  Label2->setGeometry(8, 28, 905, 16);
  Label5->setGeometry(8, 48, 60, 16);
  Label6->setGeometry(72, 48, 841, 16);
  Memo1->setGeometry(8, 70, 905, 577);

  Label3 = new QLabel(this);
  Label3->setObjectName("Label3");
  Label3->setTextFormat(Qt::PlainText);
  BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), "Close", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setDefault(true);

  Panel2 = new QWidget(this);
  Panel2->setObjectName("Panel2");
  auto* icon = new QLabel(Panel2);
  icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
  icon->setGeometry(8, 8, 32, 32);
  auto* name = new QLabel("Aeolyx", Panel2);
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  name->setGeometry(48, 4, 120, 16);
  auto* line = new QLabel("grib converter for Windows", Panel2);
  line->setGeometry(48, 20, 200, 16);
  auto* version = new QLabel(aeolyx::VersionText, Panel2);
  version->setGeometry(48, 36, 200, 16);
  BitBtn2 = new QPushButton("Close", Panel2);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn2->setGeometry(240, 60, 75, 25);

  RecordsListBox = new QListWidget(this);
  RecordsListBox->setObjectName("RecordsListBox");
  RecordsListBox->hide();
  DataTypeListBox = new QListWidget(this);
  DataTypeListBox->setObjectName("DataTypeListBox");
  DataTypeListBox->hide();

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // The count starts in the constructor, but the slot can run only once the event loop does, so
  // the caller has time to show the window first.
  Timer1->setInterval(1000);
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);

  run_.view.setLabel1 = [this](const std::string& t) { Label1->setText(Q(t)); };
  run_.view.setLabel2 = [this](const std::string& t) { Label2->setText(Q(t)); };
  run_.view.setLabel3 = [this](const std::string& t) { Label3->setText(Q(t)); };
  run_.view.setLabel6 = [this](const std::string& t) { Label6->setText(Q(t)); };
  run_.view.memo = [this](const std::string& t) {
    QString s = Q(t);
    // appendPlainText starts a new paragraph itself, so one line end is dropped: "a\n" gives one
    // line, while "a\n\n" still leaves a blank line after it.
    if (s.endsWith('\n')) s.chop(1);
    Memo1->appendPlainText(s);
  };
  run_.view.setCompactLayout = [this](bool compact) { SetCompactLayout(compact); };
  run_.view.beep = [] { QApplication::beep(); };
  // The converter is called from a timer slot, so a queued paint would wait until that slot
  // returns; repaint() draws the new label text at once.
  run_.view.repaint = [this] {
    Label1->repaint();
    Label2->repaint();
    Label6->repaint();
  };
  FormCreate();
  Timer1->start();
}

// Covers a window destroyed before its timer fired; after a run, Timer1Timer has already made both
// calls.
TForm1::~TForm1() {
  run_.errorFile.Close();
  run_.decoder.dump.Close();
}

void TForm1::FormCreate() {
  BitBtn1->hide();
  BitBtn2->hide();
  Label1->setText("no data");
  Label2->setText("no data");
  Label6->setText("no data");
  run_.decoder.summary = grib::GridSummary{};
  run_.SetCompactLayout(true);
}

void TForm1::SetCompactLayout(bool compact) {
  // Changing a window flag hides a shown window: it is shown again.
  const bool shown = isVisible();
  if (compact) {
    setWindowFlag(Qt::Tool, true);
    Panel1->hide();
    Memo1->hide();
    Label3->move(Label3->x(), 56);
    // x = 450 lies outside the 325 pixel width, so in this layout BitBtn2 on Panel2 is the button
    // within reach.
    BitBtn1->setGeometry(450, 56, 75, 25);
    setFixedSize(325, 105);
    Panel2->setGeometry(0, 0, 325, 105);
    Panel2->show();
    Panel2->raise();
  } else {
    setWindowFlag(Qt::Tool, false);
    setFixedSize(931, 708);
    Label3->setGeometry(8, 656, 820, 16);
    BitBtn1->setGeometry(838, 640, 75, 25);
    // Panel1 fills the window, yet Label3 and BitBtn1 stay visible because they were created later
    // and so stack above it.
    Panel1->setGeometry(0, 0, 931, 708);
    Panel1->show();
    Memo1->show();
    Panel2->hide();
    // Needs the new size set above: with an available area of 1920 x 1080 at the origin, (959,
    // 539) - (465, 353) puts the window at (494, 186).
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
  }
  if (shown && !isVisible()) show();
}

void TForm1::Timer1Timer() {
  Timer1->stop();
  // Exceptions stop here and become result 1, so the steps below still fill the lists and close
  // the files.
  try {
    result_ = aeolyx::RunConverter(run_, args_);
  } catch (const std::exception& e) {
    run_.errorFile.Write(std::string("exception: ") + e.what() + "\n");
    Label6->setText(QString("exception: ") + Q(e.what()));
    result_ = 1;
  } catch (...) {
    run_.errorFile.Write("exception\n");
    result_ = 1;
  }
  for (const std::string& k : run_.decoder.summary.RecordKeys) RecordsListBox->addItem(Q(k));
  for (const std::string& k : run_.decoder.summary.DataTypes) DataTypeListBox->addItem(Q(k));
  run_.errorFile.Close();
  run_.decoder.dump.Close();
  // A quiet run closes whatever its result; otherwise only result 0 in the compact layout does.
  // Finished is not emitted on this path.
  if (run_.quietRun || (result_ == 0 && run_.compact)) {
    close();
    return;
  }
  // Both can be shown in either layout, since BitBtn2 stays invisible while its parent Panel2 is
  // hidden.
  BitBtn1->show();
  BitBtn2->show();
  emit Finished(result_);
}

void TForm1::BitBtn1Click() { close(); }
void TForm1::BitBtn2Click() { close(); }

void TForm1::closeEvent(QCloseEvent* e) {
  e->accept();
  // Closing before the timer fires exits with 0, the initial result_.
  QCoreApplication::exit(result_);
}

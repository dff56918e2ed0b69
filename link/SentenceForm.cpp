/*
 * Shows the sample sentences of one GPS type in a list and answers a click on a line with its
 * report. Opening the window and choosing a type both go through StartLoad, which empties the list
 * and starts a short timer; LoadSamples then reads the section from the file. State is renewed by
 * FormShow and kept between clicks, so the report of a line can build on the lines clicked before
 * it.
 */
#include "link/SentenceForm.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/TextFile.h"
#include "core/UserPrompt.h"
#include "link/SelfTest.h"
#include "link/SentenceSamples.h"
#include "ui/ModalRun.h"
#include "ui/QtText.h"

namespace {

// The position gives the button id, counted from 1, and FormShow looks buttons up by device type:
// GARMIN is third, so it stands for type 3.
constexpr const char* kTypeNames[] = {"NorvikQL880", "FURUNO", "GARMIN", "MAGELLAN", "NMEA0183"};

}  // namespace

TSentenceForm::TSentenceForm(QWidget* parent) : QDialog(parent) {
  setObjectName("SentenceForm");
  setWindowTitle("SentenceForm");
  resize(560, 420);

  auto* layout = new QHBoxLayout(this);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  layout->addWidget(ListBox1, 1);

  auto* side = new QVBoxLayout;
  RadioGroup1 = new QGroupBox("GPS type", this);
  RadioGroup1->setObjectName("RadioGroup1");
  RadioGroup1->setToolTip("Select the type of GPS to load the related sentences");
  auto* radios = new QVBoxLayout(RadioGroup1);
  RadioButtons = new QButtonGroup(this);
  RadioButtons->setObjectName("RadioButtons");
  int id = 1;
  for (const char* name : kTypeNames) {
    auto* b = new QRadioButton(name, RadioGroup1);
    b->setObjectName(QString("RadioButton") + QString::number(id));
    radios->addWidget(b);
    RadioButtons->addButton(b, id++);
  }
  side->addWidget(RadioGroup1);
  side->addStretch(1);
  Button2 = new QPushButton("Test build in sentences", this);
  Button2->setObjectName("Button2");
  side->addWidget(Button2);
  Button1 = new QPushButton("Close", this);
  Button1->setObjectName("Button1");
  side->addWidget(Button1);
  layout->addLayout(side);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // The load runs once from the event loop, after the click handler or FormShow has returned.
  // Starting a running timer restarts it, so quick clicks on several types lead to one load.
  Timer1->setSingleShot(true);
  Timer1->setInterval(10);

  connect(Timer1, &QTimer::timeout, this, &TSentenceForm::LoadSamples);
  // idClicked comes from user clicks and not from setChecked, so FormShow has to start its own
  // load.
  connect(RadioButtons, &QButtonGroup::idClicked, this, [this](int) { StartLoad(); });
  connect(ListBox1, &QListWidget::itemClicked, this, &TSentenceForm::ListBox1Click);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &TSentenceForm::Button2Click);
}

void TSentenceForm::FormShow() {
  State = SelfTestState{};
  ClearAisRec(State.Ais);
  Button2->setVisible(TestMode == 1);
  if (QAbstractButton* b = RadioButtons->button(GpsConnection.Com.DeviceType)) {
    b->setChecked(true);
  } else {
    // A type without samples (AIS, NAVTEX): no item chosen.
    RadioButtons->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, hence the switch off before
    // this line and on again after it.
    if (QAbstractButton* checked = RadioButtons->checkedButton()) checked->setChecked(false);
    RadioButtons->setExclusive(true);
  }
  StartLoad();
}

void TSentenceForm::StartLoad() {
  ListBox1->clear();
  Timer1->start();
}

int32_t TSentenceForm::ChosenType() const {
  // checkedId is -1 while no button is checked; that becomes 0 here.
  const int id = RadioButtons->checkedId();
  return id > 0 ? id : 0;
}

void TSentenceForm::LoadSamples() {
  const std::string path = SentenceIniPath();
  if (!tf::FileExists(path)) {
    // Whatever the answer, this load ends here; a new file is read by the next load, for example
    // after a click on a type.
    if (prompt::AskYesNo("No sentence.ini file found in the application directory, create one ?"))
      CreateSentenceIni(path);
    return;
  }
  std::vector<std::string> lines;
  ReadSampleSection(path, SampleSectionHeader(ChosenType()), lines);
  ListBox1->clear();
  for (const std::string& line : lines) ListBox1->addItem(ToQ(line));
}

void TSentenceForm::ListBox1Click(QListWidgetItem* item) {
  if (!item) return;
  prompt::ShowMessage(SentenceToolReport(FromQ(item->text()), ChosenType(), State));
}

void TSentenceForm::Button2Click() {
  if (TestMode == 1) SentenceSelfTest();
}

void ShowSentenceForm(QWidget* parent) {
  TSentenceForm form(parent);
  form.FormShow();
  RunDialog(form);
}

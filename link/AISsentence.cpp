/*
 * Lets the user pick one configuration command for an AIS engine and formats it as an NMEA
 * sentence. Two tables pair each caption with a command body; a chosen index goes through Choose,
 * which updates both indexes and the sentence in AisFormatterState, and ShowState then writes that
 * state back to the widgets. SetStatus discards an earlier choice and shows the formatter if the
 * status names the known manufacturer. The dialog transmits nothing itself: Send only accepts it,
 * and the sentence is read with GetSentence.
 */
#include "AISsentence.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Interpreter.h"
#include "core/NumText.h"
#include "core/UserPrompt.h"
#include "ui/QtText.h"

namespace {

// The place in the table is also the index in the box and in AisFormatterState. "not set" must
// stay first, because Choose takes index 0 as no choice.
constexpr AisCommandItem kChannelItems[] = {
    {"not set", ""},
    {"Channel A", "PNMLC,A"},
    {"Channel B", "PNMLC,B"},
    {"Channel A/B every 36 sec", "PNMLC,S"},
};

// Index and threshold number agree from 1 to 7 only: "default" has index 8 but sends 0. The
// command must therefore come from Body and not from the index.
constexpr AisCommandItem kThresholdItems[] = {
    {"not set", ""},  {"1", "PNMLT,1"}, {"2", "PNMLT,2"}, {"3", "PNMLT,3"},       {"4", "PNMLT,4"},
    {"5", "PNMLT,5"}, {"6", "PNMLT,6"}, {"7", "PNMLT,7"}, {"default", "PNMLT,0"},
};

// The manufacturer number in a status for which SetStatus selects the engine and shows the
// formatter.
constexpr int32_t kEngineManufacturer = 5;

const char* BodyOf(std::span<const AisCommandItem> items, int32_t index) {
  // An index outside the table reads like "not set", so the result is never null and can go
  // straight into a std::string.
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return "";
  return items[static_cast<size_t>(index)].Body;
}

// The rule both choices share; mine is the choice made, other the one beside it.
void Choose(std::span<const AisCommandItem> items, int32_t index, int32_t& mine, int32_t& other,
            std::string& sentence) {
  // A combo box without a selection reports -1; that and an index past the end are stored as 0.
  mine = (index >= 0 && static_cast<size_t>(index) < items.size()) ? index : 0;
  const std::string body = BodyOf(items, mine);
  if (!body.empty()) {
    sentence = AisCommandSentence(body);
    // The sentence holds one command, so the other choice must give way. With channel index 1 set,
    // picking threshold index 2 makes the sentence the one for PNMLT,2 and sets the channel back
    // to 0.
    other = 0;
  } else if (other == 0) {
    // Reached only when neither choice is set. If the other one still holds a command, the
    // sentence belongs to it and must stay.
    sentence.clear();
  }
}

void FillBox(QComboBox* box, std::span<const AisCommandItem> items) {
  for (const AisCommandItem& item : items) box->addItem(item.Caption);
}

}  // namespace

std::span<const AisCommandItem> AisChannelItems() { return kChannelItems; }
std::span<const AisCommandItem> AisThresholdItems() { return kThresholdItems; }

// The checksum is taken over the body alone, without the "$" and the "*", as NMEA 0183 has it. No
// line end is added.
std::string AisCommandSentence(const std::string& body) { return "$" + body + "*" + NmeaChecksum(body); }

// This and ChooseAisThreshold differ in the table and in the order of the two indexes. Swapping
// the indexes would clear the choice just made.
void ChooseAisChannel(AisFormatterState& state, int32_t index) {
  Choose(kChannelItems, index, state.Channel, state.Threshold, state.Sentence);
}

void ChooseAisThreshold(AisFormatterState& state, int32_t index) {
  Choose(kThresholdItems, index, state.Threshold, state.Channel, state.Sentence);
}

std::string AisStatusMessage(const StatusRec& status) {
  return "AIS connected, received status:\r\rmanufacturer:" + num::FormatInt(status.Manufacturer) + "\r" +
         "signal level:" + num::FormatInt(status.SignalLevel) + "\r" +
         "threshold   :" + num::FormatInt(status.Threshold) + "\r" + "interval    :" + num::FormatInt(status.Interval);
}

TAISsendForm::TAISsendForm(QWidget* parent) : QDialog(parent) {
  setObjectName("AISsendForm");
  setWindowTitle("AIS sending sentences");
  // These values can be seen without SetStatus: the user may pick the engine by hand, and a right
  // click then reports manufacturer 0 and -1 for the rest.
  Status.Manufacturer = 0;
  Status.SignalLevel = -1;
  Status.Threshold = -1;
  Status.Interval = -1;

  auto* layout = new QVBoxLayout(this);
  ManufacturerBox = new QComboBox(this);
  ManufacturerBox->setObjectName("ManufacturerBox");
  ManufacturerBox->addItems({"---", "Nasa AIS Engine"});
  layout->addWidget(ManufacturerBox);

  FormatterGroup = new QGroupBox("Nasa AIS Sentence Formatter", this);
  FormatterGroup->setObjectName("FormatterGroup");
  auto* grid = new QGridLayout(FormatterGroup);
  ChannelLabel = new QLabel("Channel", FormatterGroup);
  ChannelLabel->setObjectName("ChannelLabel");
  ChannelBox = new QComboBox(FormatterGroup);
  ChannelBox->setObjectName("ChannelBox");
  FillBox(ChannelBox, kChannelItems);
  ThresholdLabel = new QLabel("Threshold rate", FormatterGroup);
  ThresholdLabel->setObjectName("ThresholdLabel");
  ThresholdBox = new QComboBox(FormatterGroup);
  ThresholdBox->setObjectName("ThresholdBox");
  ThresholdBox->setToolTip("default = 3 sec");
  FillBox(ThresholdBox, kThresholdItems);
  SentenceLabel = new QLabel("AIS sentence", FormatterGroup);
  SentenceLabel->setObjectName("SentenceLabel");
  SentenceEdit = new QLineEdit(FormatterGroup);
  SentenceEdit->setObjectName("SentenceEdit");
  SentenceEdit->setReadOnly(true);
  SentenceEdit->setToolTip("formatted according to NMEA0183");
  grid->addWidget(ChannelLabel, 0, 0);
  grid->addWidget(ChannelBox, 0, 1);
  grid->addWidget(ThresholdLabel, 1, 0);
  grid->addWidget(ThresholdBox, 1, 1);
  grid->addWidget(SentenceLabel, 2, 0);
  grid->addWidget(SentenceEdit, 2, 1);
  layout->addWidget(FormatterGroup);
  FormatterGroup->hide();

  auto* buttons = new QHBoxLayout;
  SendButton = new QPushButton("Send", this);
  SendButton->setObjectName("SendButton");
  SendButton->setDefault(true);
  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setObjectName("CancelButton");
  buttons->addStretch();
  buttons->addWidget(SendButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);

  // Connected only after the boxes are filled: the first item added moves an index from -1 to 0
  // and emits the signal, which would run a handler before the later widgets exist.
  connect(ManufacturerBox, &QComboBox::currentIndexChanged, this, [this] { ManufacturerBoxChange(); });
  connect(ChannelBox, &QComboBox::currentIndexChanged, this, [this] { ChannelBoxChange(); });
  connect(ThresholdBox, &QComboBox::currentIndexChanged, this, [this] { ThresholdBoxChange(); });
  // QGroupBox has no signal for a right click, so the form filters its events. A press that a
  // child such as a label ignores is passed on to the group and is seen as well.
  FormatterGroup->installEventFilter(this);
  connect(SendButton, &QPushButton::clicked, this, &QDialog::accept);
  // Cancel leaves State as it is, so GetSentence still returns the chosen sentence; only the
  // dialog's result tells the two buttons apart.
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

bool TAISsendForm::eventFilter(QObject* watched, QEvent* event) {
  // The type is tested before the cast, which is valid for a mouse event only.
  if (watched == FormatterGroup && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    FormatterGroupRightClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TAISsendForm::SetStatus(const StatusRec& status) {
  Status = status;
  // A choice made for an earlier status is dropped, so the dialog starts with both boxes on "not
  // set" and no sentence.
  State = AisFormatterState{};
  {
    const QSignalBlocker block(ManufacturerBox);
    ManufacturerBox->setCurrentIndex(status.Manufacturer == kEngineManufacturer ? 1 : 0);
  }
  // Set here in any case: the signal is blocked above, and it would not come at all if the index
  // stayed the same.
  FormatterGroup->setVisible(ManufacturerBox->currentIndex() == 1);
  ShowState();
}

void TAISsendForm::ManufacturerBoxChange() { FormatterGroup->setVisible(ManufacturerBox->currentIndex() == 1); }

void TAISsendForm::ChannelBoxChange() {
  if (updating_) return;
  ChooseAisChannel(State, ChannelBox->currentIndex());
  ShowState();
}

void TAISsendForm::ThresholdBoxChange() {
  if (updating_) return;
  ChooseAisThreshold(State, ThresholdBox->currentIndex());
  ShowState();
}

void TAISsendForm::FormatterGroupRightClick() { prompt::Info(AisStatusMessage(Status)); }

void TAISsendForm::ShowState() {
  // setCurrentIndex emits its signal at once. Without the flag ChannelBoxChange and
  // ThresholdBoxChange would take this write-back for a choice by the user and call ShowState
  // again from within; it must stay set until both boxes are done.
  updating_ = true;
  ChannelBox->setCurrentIndex(State.Channel);
  ThresholdBox->setCurrentIndex(State.Threshold);
  SentenceEdit->setText(ToQ(State.Sentence));
  updating_ = false;
}

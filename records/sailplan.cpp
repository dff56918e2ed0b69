/*
 * Turns a pair of sail selections into a single integer code and back, and offers a dialog to pick
 * them. Each group's button ids equal the entry indexes, so the checked ids are the two decimal
 * digits of the code. LoadSailPlan splits a code onto the groups; from then on a click in either
 * group rebuilds the code and writes it to the global SailPlanChoice. That global is shared by all
 * instances, so the result is read from there even after the dialog is gone.
 */
#include "records/sailplan.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/QtText.h"

int32_t SailPlanChoice = 0;

// The position of an entry is the tens digit of a code, so reordering the list changes the meaning
// of codes already stored. A fifth entry would also need the limit of 40 in SailPlanEntries
// raised.
const std::vector<std::string>& MainSailEntries() {
  static const std::vector<std::string> entries = {"none", "max", "reef 1", "reef 2"};
  return entries;
}

// The position is the units digit, and the ten entries use up 0 to 9. An eleventh would carry into
// the main sail digit.
const std::vector<std::string>& HeadSailEntries() {
  static const std::vector<std::string> entries = {"none",
                                                   "105 % Genua max",
                                                   "105 % Genua75 %",
                                                   "105 % Genua50 %",
                                                   "140 % Genua max",
                                                   "140 % Genua75 %",
                                                   "140 % Genua50 %",
                                                   "Code Zero",
                                                   "Reacher",
                                                   "Spi"};
  return entries;
}

// Example: 23 gives main sail 2 (reef 1) and head sail 3 (105 % Genua50 %), while 40 gives 0 and
// 0.
void SailPlanEntries(int32_t code, int32_t& mainSail, int32_t& headSail) {
  if (code >= 40 || code < 0) code = 0;
  mainSail = code / 10;
  headSail = code % 10;
}

int32_t SailPlanCodeOf(int32_t mainSail, int32_t headSail) { return mainSail * 10 + headSail; }

namespace {

// The box is parent of the group, the layout and the buttons, so they are deleted with it.
QButtonGroup* FillGroup(QGroupBox* box, const std::vector<std::string>& entries) {
  auto* group = new QButtonGroup(box);
  auto* layout = new QVBoxLayout(box);
  for (size_t i = 0; i < entries.size(); ++i) {
    auto* button = new QRadioButton(ToQ(entries[i]), box);
    group->addButton(button, static_cast<int>(i));
    layout->addWidget(button);
  }
  return group;
}

// An index without a button leaves the current selection as it is.
void Select(QButtonGroup* group, int32_t index) {
  if (QAbstractButton* b = group->button(index)) b->setChecked(true);
}

}  // namespace

TSailPlanForm::TSailPlanForm(QWidget* parent) : QDialog(parent) {
  setObjectName("SailPlanForm");
  setWindowTitle("Sail Plan");

  auto* layout = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout;
  RadioGroup1 = new QGroupBox("Main Sail", this);
  RadioGroup1->setObjectName("RadioGroup1");
  mainGroup_ = FillGroup(RadioGroup1, MainSailEntries());
  RadioGroup2 = new QGroupBox("Fore Sail", this);
  RadioGroup2->setObjectName("RadioGroup2");
  headGroup_ = FillGroup(RadioGroup2, HeadSailEntries());
  groups->addWidget(RadioGroup1, 0, Qt::AlignTop);
  groups->addWidget(RadioGroup2);
  layout->addLayout(groups);
  BitBtn1 = new QPushButton("Close", this);
  BitBtn1->setObjectName("BitBtn1");
  layout->addWidget(BitBtn1, 0, Qt::AlignRight);

  // The form's own selection is no choice of the user.
  Select(mainGroup_, 1);
  Select(headGroup_, 0);

  // Connected after the preselection above, which would otherwise overwrite SailPlanChoice with
  // 10. A change toggles one button off and one on; only the latter stores.
  connect(mainGroup_, &QButtonGroup::idToggled, this, [this](int, bool on) {
    if (on) RadioGroup1Click();
  });
  connect(headGroup_, &QButtonGroup::idToggled, this, [this](int, bool on) {
    if (on) RadioGroup2Click();
  });
  connect(BitBtn1, &QPushButton::clicked, this, &TSailPlanForm::BitBtn1Click);
}

int32_t TSailPlanForm::MainSailIndex() const { return mainGroup_->checkedId(); }
int32_t TSailPlanForm::HeadSailIndex() const { return headGroup_->checkedId(); }

void TSailPlanForm::StoreChoice() { SailPlanChoice = SailPlanCodeOf(MainSailIndex(), HeadSailIndex()); }

// The blockers keep a half-loaded pair, new main sail with old head sail, from being stored
// between the two Select calls.
void TSailPlanForm::LoadSailPlan(int32_t code) {
  int32_t m = 0;
  int32_t h = 0;
  SailPlanEntries(code, m, h);
  {
    const QSignalBlocker b1(mainGroup_);
    const QSignalBlocker b2(headGroup_);
    Select(mainGroup_, m);
    Select(headGroup_, h);
  }
  // Also when neither selection moved: the choice is what the groups show.
  StoreChoice();
}

void TSailPlanForm::RadioGroup1Click() { StoreChoice(); }
void TSailPlanForm::RadioGroup2Click() { StoreChoice(); }

void TSailPlanForm::BitBtn1Click() {
  StoreChoice();
  accept();
}

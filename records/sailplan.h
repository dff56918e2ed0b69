// The sail plan dialog: which main sail and which head sail are set. A sail
// plan code is main sail index * 10 + head sail index.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

class QButtonGroup;
class QGroupBox;
class QPushButton;

// The code last chosen in the dialog; it outlives the dialog.
extern int32_t SailPlanChoice;

// Entries of the two groups, by index.
const std::vector<std::string>& MainSailEntries();
const std::vector<std::string>& HeadSailEntries();

// The two entries a code selects: 40 or more (and below 0) count as 0,
// 10..39 give both digits, 0..9 no main sail and that head sail.
void SailPlanEntries(int32_t code, int32_t& mainSail, int32_t& headSail);
int32_t SailPlanCodeOf(int32_t mainSail, int32_t headSail);

class TSailPlanForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSailPlanForm(QWidget* parent = nullptr);

  void LoadSailPlan(int32_t code);
  int32_t SailPlanCode() const { return SailPlanChoice; }

  // Selected index of each group; -1 when none.
  int32_t MainSailIndex() const;
  int32_t HeadSailIndex() const;

  void BitBtn1Click();
  void RadioGroup1Click();
  void RadioGroup2Click();

  QGroupBox* RadioGroup1;
  QGroupBox* RadioGroup2;
  QPushButton* BitBtn1;

 private:
  void StoreChoice();
  QButtonGroup* mainGroup_;
  QButtonGroup* headGroup_;
};

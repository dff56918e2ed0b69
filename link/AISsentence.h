// The send dialog of the AIS engine's configuration sentences: a channel or
// a threshold-rate command, at most one at a time.
#pragma once

#include <QDialog>
#include <cstdint>
#include <span>
#include <string>

#include "core/ConnectRec.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// One item of a formatter choice; an empty body is "not set".
struct AisCommandItem {
  const char* Caption;
  const char* Body;
};

std::span<const AisCommandItem> AisChannelItems();
std::span<const AisCommandItem> AisThresholdItems();

// What the formatter holds: the index of each choice and the sentence.
struct AisFormatterState {
  int32_t Channel = 0;
  int32_t Threshold = 0;
  std::string Sentence;
};

// "$" + body + "*" + checksum.
std::string AisCommandSentence(const std::string& body);
// A choice made: an item other than "not set" gives its sentence and sets the
// other choice back to "not set"; "not set" on both empties the sentence.
void ChooseAisChannel(AisFormatterState& state, int32_t index);
void ChooseAisThreshold(AisFormatterState& state, int32_t index);
// The text shown for a right click on the formatter.
std::string AisStatusMessage(const StatusRec& status);

class TAISsendForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAISsendForm(QWidget* parent = nullptr);

  void SetStatus(const StatusRec& status);
  std::string GetSentence() const { return State.Sentence; }

  void ManufacturerBoxChange();
  void ChannelBoxChange();
  void ThresholdBoxChange();
  // Right mouse button on the formatter group.
  void FormatterGroupRightClick();

  StatusRec Status;
  AisFormatterState State;

  QComboBox* ManufacturerBox;
  QGroupBox* FormatterGroup;
  QLabel* ChannelLabel;
  QComboBox* ChannelBox;
  QLabel* ThresholdLabel;
  QComboBox* ThresholdBox;
  QLabel* SentenceLabel;
  QLineEdit* SentenceEdit;
  QPushButton* SendButton;
  QPushButton* CancelButton;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowState();
  bool updating_ = false;
};

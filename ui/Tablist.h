// A list box whose tab stops are given in per cent of its width.
#pragma once

#include <QListWidget>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Bad tab percentage values.
class EOrderException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using TabValues = std::array<int32_t, 10>;

// Parses a text such as "15, 30, 45, 120" into ten values (0 ends the list).
// Throws EOrderException for a value outside 0..200 or not increasing, and
// std::invalid_argument ("'x' is not a valid integer value") for a non-number.
TabValues ParseTabPercentages(const std::string& text);
// The first value always, then the following ones up to the first 0, joined by ", ".
std::string FormatTabPercentages(const TabValues& values);
// Tab stops in dialog units: width * value / baseUnit / 25 for each value up
// to the first 0 (none when the first is 0).
std::vector<int> TabStopDialogUnits(int width, const TabValues& values, int baseUnit);

class TTabListBox : public QListWidget {
  Q_OBJECT
  Q_PROPERTY(QString TabPercentages READ TabPercentagesQ WRITE SetTabPercentagesQ)
 public:
  explicit TTabListBox(QWidget* parent = nullptr);

  std::string TabPercentages() const { return FormatTabPercentages(values_); }
  // Throws as ParseTabPercentages; the stored values stay on error.
  void SetTabPercentages(const std::string& text);
  QString TabPercentagesQ() const;
  void SetTabPercentagesQ(const QString& text);

  void ApplyTabStops();
  // Tab stops that follow the widest field of each tab-separated column of
  // the items, with gap pixels after it; kept until the percentages are set.
  void FitTabStopsToFields(int gap);
  // Tab stops in pixels from the item's text start; empty: default stops.
  const std::vector<int>& TabStopPixels() const { return stopsPx_; }
  // The horizontal dialog base unit in pixels.
  int HorizontalBaseUnit() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TabValues values_{};
  std::vector<int> stopsPx_;
  bool fitted_ = false;
};

/*
 * Shows list rows whose tab characters line up in columns. Percentages of the list width are
 * parsed and checked, turned into dialog units and then into pixel stops, which the delegate reads
 * at each paint. A change of width recomputes the stops, unless they were fitted to the field
 * texts; setting percentages again ends that fitted state.
 */
#include "ui/Tablist.h"

#include <QApplication>
#include <algorithm>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTextOption>

#include "core/NumText.h"
#include "ui/QtText.h"

namespace {

// Drops control characters as well as spaces. The cast keeps bytes above 127 from comparing as
// negative and being cut off.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

int32_t StrictInt(const std::string& text) {
  int32_t v = 0;
  if (!num::ParseInt32(text, v)) throw std::invalid_argument("'" + text + "' is not a valid integer value");
  return v;
}

// Draws the item text with the list's tab stops.
class TabDelegate final : public QStyledItemDelegate {
 public:
  explicit TabDelegate(TTabListBox* list) : QStyledItemDelegate(list), list_(list) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // The style draws the background, selection and icon from an option without text; the text
    // follows below, where the tab stops can be applied.
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    QTextOption to(Qt::AlignLeft | Qt::AlignVCenter);
    to.setWrapMode(QTextOption::NoWrap);
    const auto& stops = list_->TabStopPixels();
    if (stops.empty()) {
      to.setTabStopDistance(8.0 * list_->HorizontalBaseUnit());  // 32 dialog units
    } else {
      QList<qreal> tabs;
      for (int s : stops) tabs.append(s);
      to.setTabArray(tabs);
    }
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(QRectF(r), text, to);
    painter->restore();
  }

 private:
  TTabListBox* list_;
};

}  // namespace

// A text that is not a number throws std::invalid_argument, a range or order error
// EOrderException. Values must rise strictly, so 0 can stand only in first place and a later 0
// marks an unused entry. Text beyond the last entry of the array is not read.
TabValues ParseTabPercentages(const std::string& text) {
  TabValues values{};
  int32_t previous = -1;
  std::string rest = text;
  for (size_t i = 0; i < values.size(); ++i) {
    rest = Trim(rest);
    // A comma is preferred while one remains: "10, 20" splits there and Trim removes the space,
    // while "10 20" splits at the space.
    size_t sep = rest.find(',');
    if (sep == std::string::npos) sep = rest.find(' ');
    std::string item;
    bool last = false;
    if (sep == std::string::npos) {
      item = rest;
      last = true;
    } else {
      item = Trim(rest.substr(0, sep));
      rest.erase(0, sep + 1);
    }
    const int32_t v = StrictInt(item);
    if (v < 0 || v > 200) throw EOrderException("Tab percentage values must be between 0 and 200");
    if (v <= previous) throw EOrderException("Tab percentage values must be in increasing order");
    values[i] = v;
    previous = v;
    if (last) break;
  }
  return values;
}

std::string FormatTabPercentages(const TabValues& values) {
  std::string out = num::FormatInt(values[0]);
  // Entry 0 is written even when it is 0; after it the first 0 ends the list.
  for (size_t i = 1; i < values.size() && values[i] != 0; ++i) out += ", " + num::FormatInt(values[i]);
  return out;
}

// Four units make one base unit, so width * v / 100 * 4 / baseUnit shortens to the division by 25.
// Width 200, 50 percent and base 8 give 50 units, which ApplyTabStops turns into 100 pixels. The
// 64-bit product keeps a wide list from overflowing.
std::vector<int> TabStopDialogUnits(int width, const TabValues& values, int baseUnit) {
  std::vector<int> stops;
  if (baseUnit <= 0) return stops;
  for (int32_t v : values) {
    if (v <= 0) break;
    stops.push_back(static_cast<int>(static_cast<int64_t>(width) * v / baseUnit / 25));
  }
  return stops;
}

TTabListBox::TTabListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new TabDelegate(this));
  ApplyTabStops();
}

void TTabListBox::SetTabPercentages(const std::string& text) {
  // Parsing comes first: if it throws, the old values, stops and fitted state remain.
  values_ = ParseTabPercentages(text);
  fitted_ = false;
  ApplyTabStops();
}

QString TTabListBox::TabPercentagesQ() const { return ToQ(TabPercentages()); }
void TTabListBox::SetTabPercentagesQ(const QString& text) { SetTabPercentages(FromQ(text)); }

int TTabListBox::HorizontalBaseUnit() const {
  const int w = QFontMetrics(QApplication::font()).averageCharWidth();
  // At least 1, as the unit is used as a divisor.
  return w > 0 ? w : 1;
}

// Measures the rows present now, so call it again after they change. Each stop is the sum of the
// widest fields so far plus gap for each: widths 10 and 30 with gap 5 give stops at 15 and 50.
void TTabListBox::FitTabStopsToFields(int gap) {
  const QFontMetrics fm(font());
  std::vector<int> widths;
  for (int row = 0; row < count(); ++row) {
    const QStringList fields = item(row)->text().split('\t');
    // The last field needs no stop after it.
    for (int i = 0; i + 1 < fields.size(); ++i) {
      if (static_cast<size_t>(i) >= widths.size()) widths.push_back(0);
      widths[static_cast<size_t>(i)] = std::max(widths[static_cast<size_t>(i)], fm.horizontalAdvance(fields[i]));
    }
  }
  // Keeps a later resize from replacing these stops with the percentage ones.
  fitted_ = true;
  stopsPx_.clear();
  int x = 0;
  for (int w : widths) stopsPx_.push_back(x += w + gap);
  viewport()->update();
}

void TTabListBox::ApplyTabStops() {
  if (fitted_) return;
  const int base = HorizontalBaseUnit();
  stopsPx_.clear();
  // A dialog unit is a quarter of the base unit.
  for (int dlu : TabStopDialogUnits(width(), values_, base)) stopsPx_.push_back(dlu * base / 4);
  viewport()->update();
}

void TTabListBox::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  // A change of height alone moves no stop.
  if (event->size().width() != event->oldSize().width()) ApplyTabStops();
}

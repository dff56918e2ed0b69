/*
 * Groups the linked list of days into nested years, months and days, and formats numbers for the
 * grid. GroupDays makes one walk from Newest through Older, finds nodes by maps from text to
 * position, and sorts each level at the end. The nodes point at the store's own records, so they
 * are usable only while those records live.
 */
#include "records/LogbookTree.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <tuple>

#include "core/DateTime.h"
#include "core/NumText.h"
#include "core/dd_shipslog.h"

namespace {

// The whole first word must be a number: "12 A-B" gives 12, "12a" fails, and so does a number too
// large for the type.
bool FirstWordNumber(const std::string& text, long long& value) {
  const size_t end = text.find(' ');
  const std::string word = text.substr(0, end);
  if (word.empty()) return false;
  const auto r = std::from_chars(word.data(), word.data() + word.size(), value);
  return r.ec == std::errc{} && r.ptr == word.data() + word.size();
}

// Stable, so nodes with equal numbers keep the order of the walk.
template <typename T>
void SortNodes(std::vector<T>& nodes) {
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](const T& a, const T& b) { return TreeNodeOrder(a.Text, b.Text) < 0; });
}

}  // namespace

int TreeNodeOrder(const std::string& a, const std::string& b) {
  long long x = 0, y = 0;
  if (!FirstWordNumber(a, x) || !FirstWordNumber(b, y) || x == y) return 0;
  return x > y ? -1 : 1;
}

std::vector<DayTreeYear> GroupDays(const TShipslogClass& days) {
  // Indexes by text, so a day finds its nodes without a walk of the tree.
  std::vector<DayTreeYear> years;
  std::map<std::string, size_t> yearAt;
  // Keyed with the year's position, so May of two years stays apart. Positions are kept because
  // growing a vector can move its elements.
  std::map<std::pair<size_t, std::string>, size_t> monthAt;
  std::map<std::tuple<size_t, size_t, std::string>, bool> dayThere;
  for (TShipslogRec* d = days.Newest; d; d = d->Older) {
    int y = 0, m = 0, dd = 0;
    dt::DecodeDate(d->day, y, m, dd);
    std::string year = num::FormatInt(y);
    while (year.size() < 4) year = "0" + year;
    auto [yi, newYear] = yearAt.emplace(year, years.size());
    if (newYear) years.push_back({year, {}});
    DayTreeYear& yr = years[yi->second];
    const std::string month = num::FormatInt(m);
    auto [mi, newMonth] = monthAt.emplace(std::make_pair(yi->second, month), yr.Months.size());
    if (newMonth) yr.Months.push_back({month, {}});
    const std::string text = num::FormatInt(dd) + " " + d->departure + "-" + d->destination;
    if (dayThere.emplace(std::make_tuple(yi->second, mi->second, text), true).second)
      yr.Months[mi->second].Days.push_back({text, d});
  }
  // Sorting must wait until here, as it makes the positions in the maps invalid.
  SortNodes(years);
  for (DayTreeYear& y : years) {
    SortNodes(y.Months);
    for (DayTreeMonth& m : y.Months) SortNodes(m.Days);
  }
  return years;
}

std::string OneDecimal(double value, int significant) {
  if (!std::isfinite(value)) return "0.0";
  // Zero has no logarithm, so it leaves before log10.
  if (value == 0) return "0.0";
  const int whole = static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1;
  // 123456 with 3 digits has 6 whole ones: exponent 5, mantissa 1.23456, text "1.23E+5".
  if (whole > significant) {
    // d.dd...E+x with the significant digits.
    const int exponent = whole - 1;
    const double mantissa = value / std::pow(10.0, exponent);
    return num::FormatFixed(mantissa, significant - 1) + "E+" + num::FormatInt(exponent);
  }
  // 123.4 with 3 digits leaves 0 decimals, rounds to 123 and shows "123.0".
  const int decimals = significant - std::max(whole, 0);
  const double scale = std::pow(10.0, decimals);
  const double rounded = std::round(value * scale) / scale;
  return num::FormatFixed(rounded, 1);
}

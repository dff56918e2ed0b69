// The ship's log window's day tree without widgets: the days grouped by
// year, month and day, each level newest first, and the order of node texts.
#pragma once

#include <string>
#include <vector>

class TShipslogClass;
struct TShipslogRec;

struct DayTreeDay {
  std::string Text;  // day number without a leading zero, " ", label
  TShipslogRec* Day = nullptr;
};
struct DayTreeMonth {
  std::string Text;  // month number without a leading zero
  std::vector<DayTreeDay> Days;
};
struct DayTreeYear {
  std::string Text;  // four-digit year
  std::vector<DayTreeMonth> Months;
};

// Every day of the store under its label departure + "-" + destination; a day
// node whose text is already there keeps the first day. Sorted by TreeNodeOrder.
std::vector<DayTreeYear> GroupDays(const TShipslogClass& days);

// The first words of the texts compared as integers when both are, the larger
// first: below 0 when a comes first, 0 when they count as equal.
int TreeNodeOrder(const std::string& a, const std::string& b);

// The grid's number forms: rounded to the significant digits, one decimal
// ("1.23E+5" style when the whole digits exceed them).
std::string OneDecimal(double value, int significant);

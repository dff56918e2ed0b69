/*
 * Turns numbers, dates and times into fixed text forms and reads the date and time forms back,
 * with small helpers for quoting, XML entities and the end of input. The parsers check the layout
 * first and leave the calendar and clock limits to the dt functions. LongTimeText alone depends on
 * the global FormatSettings.
 */
#include "RecordText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "NumText.h"
#include "Readfile.h"
#include "SqlScript.h"
#include "Unitlib.h"

namespace {
// A value wider than width is not cut. Zeros go in front of the whole text, even a minus sign,
// which is why FileRealText passes the exponent without its sign.
std::string Pad(int64_t v, size_t width) {
  std::string s = num::FormatInt(v);
  while (s.size() < width) s.insert(s.begin(), '0');
  return s;
}

// Digits only, exactly as long as asked.
bool DigitField(const std::string& text, size_t at, size_t len, int& out) {
  // The output is written only after every digit has passed, so a failed call leaves it unchanged.
  if (at + len > text.size()) return false;
  int v = 0;
  for (size_t i = at; i < at + len; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  out = v;
  return true;
}
}  // namespace

// The sign is written apart from the magnitude, with a blank for zero and above, so every result
// is 23 characters long: 12.5 gives " 1.25000000000000E+0001". Infinities and NaN are written as
// zero.
std::string FileRealText(double value) {
  if (!std::isfinite(value)) value = 0;
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
  if (res.ec != std::errc()) res = std::to_chars(buf, buf + sizeof buf, 0.0, std::chars_format::scientific, 14);
  const std::string s(buf, res.ptr);  // "1.25000000000000e+01"
  const size_t e = s.find('e');
  int exponent = 0;
  const char* p = s.data() + e + 1;
  // from_chars accepts a minus sign but no plus sign, so the plus must be skipped.
  if (*p == '+') ++p;
  std::from_chars(p, s.data() + s.size(), exponent);
  if (value == 0) exponent = 0;
  return std::string(value < 0 ? "-" : " ") + s.substr(0, e) + "E" + (exponent < 0 ? "-" : "+") +
         Pad(std::abs(exponent), 4);
}

std::string IsoDateText(TDateTime value) {
  int y = 0, m = 0, d = 0;
  dt::DecodeDate(value, y, m, d);
  return Pad(y, 4) + "-" + Pad(m, 2) + "-" + Pad(d, 2);
}

std::string ColonTimeText(TDateTime value) {
  int h = 0, mi = 0, s = 0, ms = 0;
  dt::DecodeTime(value, h, mi, s, ms);
  return Pad(h, 2) + ":" + Pad(mi, 2) + ":" + Pad(s, 2);
}

std::string LongTimeText(TDateTime value) {
  int h = 0, mi = 0, s = 0, ms = 0;
  dt::DecodeTime(value, h, mi, s, ms);
  // Only the start of the format counts: with "hh" nine o'clock has the hour "09", otherwise "9".
  // Minutes and seconds have two digits either way.
  const bool twoDigitHours = FormatSettings.LongTimeFormat.rfind("hh", 0) == 0;
  const std::string sep(1, FormatSettings.TimeSeparator);
  return Pad(h, twoDigitHours ? 2 : 1) + sep + Pad(mi, 2) + sep + Pad(s, 2);
}

int32_t DayNumber(TDateTime value) { return static_cast<int32_t>(dt::DatePart(value)); }

int32_t SecondOfDay(TDateTime value) {
  int h = 0, mi = 0, s = 0, ms = 0;
  dt::DecodeTime(value, h, mi, s, ms);
  return h * 3600 + mi * 60 + s;
}

bool ParseIsoDate(const std::string& text, TDateTime& out) {
  int y = 0, m = 0, d = 0;
  // The length test must stand first, as it makes the fixed indexes valid. "2024-1-05" fails on
  // it.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  if (!DigitField(text, 0, 4, y) || !DigitField(text, 5, 2, m) || !DigitField(text, 8, 2, d)) return false;
  return dt::TryEncodeDate(y, m, d, out);
}

bool ParseColonTime(const std::string& text, TDateTime& out) {
  int h = 0, m = 0, s = 0;
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
  if (!DigitField(text, 0, 2, h) || !DigitField(text, 3, 2, m) || !DigitField(text, 6, 2, s)) return false;
  return dt::TryEncodeTime(h, m, s, 0, out);
}

std::string SqlLiteral(const std::string& text) { return SqlQuoted(text); }

void ReplaceDoubleQuotes(std::string& text) {
  for (char& c : text)
    if (c == '"') c = '\'';
}

std::string XmlUnescape(const std::string& text) {
  static const struct {
    const char* entity;
    char c;
  } kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
  std::string out;
  // Text already written is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<". An
  // unlisted entity, such as "&#65;", is copied as it stands.
  for (size_t i = 0; i < text.size();) {
    bool done = false;
    if (text[i] == '&') {
      for (const auto& e : kEntities) {
        const std::string ent = e.entity;
        if (text.compare(i, ent.size(), ent) == 0) {
          out += e.c;
          i += ent.size();
          done = true;
          break;
        }
      }
    }
    if (!done) out += text[i++];
  }
  return out;
}

// The white space is consumed, so after a false result the reader stands at the next item.
bool AtEndOfData(TextIn& in) {
  for (int c = in.Peek(); c == ' ' || c == '\t' || c == '\r' || c == '\n'; c = in.Peek()) in.Get();
  return in.AtEnd();
}

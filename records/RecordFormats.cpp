#include "records/RecordFormats.h"

#include <cctype>

#include "core/NumText.h"
#include "core/Unitlib.h"

void SetRecordDialogFormats() {
  FormatSettings.ShortDateFormat = "yyyy-mm-dd";
  FormatSettings.ShortTimeFormat = "hh:mm:ss";
  FormatSettings.DecimalSeparator = '.';
}

namespace {

std::string Two(int v) { return v < 10 ? "0" + num::FormatInt(v) : num::FormatInt(v); }

// Date and time format letters: d, m (minutes right after h), n, h, s, y, and
// the separators "/" and ":".
std::string FormatPart(const std::string& format, int y, int mo, int d, int h, int mi, int s) {
  std::string out;
  bool afterHour = false;
  for (size_t i = 0; i < format.size();) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    size_t n = 1;
    while (i + n < format.size() && std::tolower(static_cast<unsigned char>(format[i + n])) == c) ++n;
    auto put = [&](int v) { out += n >= 2 ? Two(v) : num::FormatInt(v); };
    switch (c) {
      case 'd': put(d); break;
      case 'm': put(afterHour ? mi : mo); break;
      case 'n': put(mi); break;
      case 'h': put(h); break;
      case 's': put(s); break;
      case 'y': out += n <= 2 ? Two(y % 100) : num::FormatInt(y); break;
      case '/': out.append(n, FormatSettings.DateSeparator); break;
      case ':': out.append(n, FormatSettings.TimeSeparator); break;
      default: out.append(format, i, n); break;
    }
    if (c == 'h') afterHour = true;
    else if (c == 'm' || c == 'n' || c == 'd' || c == 'y') afterHour = false;
    i += n;
  }
  return out;
}

}  // namespace

std::string ShortDateLongTimeText(TDateTime value) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  dt::DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  return FormatPart(FormatSettings.ShortDateFormat, y, mo, d, h, mi, s) + " " +
         FormatPart(FormatSettings.LongTimeFormat, y, mo, d, h, mi, s);
}

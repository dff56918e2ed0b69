// INI file text: sections, keys, values and the number readers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/IniFile.h"

// Parses the input in memory, reads each listed value as an integer and as a float whatever its
// text, then parses the object's own output again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IniFile ini;
  ini.LoadFromText(std::string(reinterpret_cast<const char*>(data), size));
  for (const std::string& section : ini.ReadSections()) {
    for (const auto& [key, value] : ini.ReadSectionValues(section)) {
      ini.ReadInteger(section, key, 0);
      ini.ReadFloat(section, key, 0);
      (void)value;
    }
    ini.ReadSection(section);
  }
  // Added before Text() so that the second parse also meets a written entry.
  ini.WriteString("fuzz", "key", "value");
  const std::string text = ini.Text();
  IniFile again;
  again.LoadFromText(text);
  return 0;
}

// The names the converter writes its files under until they are whole: the
// file's name, a mark no user types, and six letters or digits. A program
// that clears what a stopped run left removes only names with this mark.
#pragma once

#include <string>

namespace grib {

constexpr const char* TemporaryMark = ".~aeolyx-";

// The template for mkstemp beside path.
inline std::string TemporaryTemplate(const std::string& path) { return path + TemporaryMark + "XXXXXX"; }

}  // namespace grib

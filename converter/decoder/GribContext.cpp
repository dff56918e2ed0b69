#include "decoder/GribContext.h"

namespace grib {

bool ErrorFile::Open(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  return file_ != nullptr;
}

void ErrorFile::Write(const std::string& text) {
  if (!file_) return;
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  std::fwrite(out.data(), 1, out.size(), file_);
  std::fflush(file_);
}

void ErrorFile::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

GribContext::~GribContext() {
  if (user.file) std::fclose(user.file);
}

}  // namespace grib

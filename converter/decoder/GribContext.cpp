/*
 * Opens output files through a descriptor, so that O_NOFOLLOW can be applied, and writes the error
 * file, flushing after each text so that it reaches the file at once.
 */
#include "decoder/GribContext.h"

#include <fcntl.h>
#include <unistd.h>

namespace grib {

std::FILE* OpenOutputFile(const std::string& path, bool append) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC), 0644);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, append ? "ab" : "wb");
  // When fdopen fails the descriptor still belongs to this function and would leak without the
  // close.
  if (!f) ::close(fd);
  return f;
}

bool ErrorFile::Open(const std::string& path) {
  Close();
  file_ = OpenOutputFile(path, false);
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

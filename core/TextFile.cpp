#include "TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tf {

TextReader::~TextReader() { Close(); }

bool TextReader::Open(const std::string& path) {
  Close();
  eof_ = false;
  failed_ = false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    failed_ = true;
    return false;
  }
  f_ = std::fopen(path.c_str(), "rb");
  if (!f_) failed_ = true;
  return f_ != nullptr;
}

size_t LineEnd(std::string_view text, size_t start, size_t& next) {
  size_t end = start;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  next = end;
  if (next < text.size() && text[next++] == '\r' && next < text.size() && text[next] == '\n') ++next;
  return end;
}

bool TextReader::ReadLine(std::string& line) {
  line.clear();
  if (!f_ || eof_) return false;
  bool any = false;
  for (;;) {
    int c = std::getc(f_);
    if (c == EOF) {
      if (std::ferror(f_)) failed_ = true;
      eof_ = true;
      return any;
    }
    any = true;
    if (c == '\n') return true;
    if (c == '\r') {
      c = std::getc(f_);
      if (c != '\n' && c != EOF) std::ungetc(c, f_);
      return true;
    }
    line += static_cast<char>(c);
  }
}

void TextReader::Close() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
}

bool TextWriter::Save(const std::string& path, bool ownerOnly) const {
  return SaveFileAtomic(path, buffer_, ownerOnly);
}

namespace {
// The file a save replaces: path, or the file its chain of symbolic links
// ends at (a relative link is read from the link's folder).
std::string SaveTarget(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(target.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return target;
    std::string link(buf.data(), static_cast<size_t>(n));
    if (link[0] != '/') {
      const size_t slash = target.rfind('/');
      if (slash != std::string::npos) link = target.substr(0, slash + 1) + link;
    }
    target = link;
  }
  return target;
}

// Syncs the folder of path, so that a rename survives a power cut.
void SyncFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
}  // namespace

bool SaveFileAtomic(const std::string& linkOrPath, const std::string& content, bool ownerOnly) {
  if (linkOrPath.empty()) return false;
  const std::string path = SaveTarget(linkOrPath);
  std::string tmpl = path + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  bool ok = true;
  mode_t mode = ownerOnly ? 0600 : 0644;
  if (!ownerOnly) {
    // Keep the mode of an existing target.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 0777;
  }
  if (::fchmod(fd, mode) != 0) ok = false;
  const char* p = content.data();
  size_t left = content.size();
  while (ok && left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += w;
    left -= static_cast<size_t>(w);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(name.data(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(name.data());
  else SyncFolder(path);
  return ok;
}

bool ReadWholeFile(const std::string& path, std::string& out, uint64_t maxBytes) {
  out.clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (static_cast<uint64_t>(st.st_size) > maxBytes) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    out.append(buf, n);
    if (out.size() > maxBytes) {
      std::fclose(f);
      out.clear();
      return false;
    }
  }
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t next = 0;
    const size_t end = LineEnd(text, start, next);
    lines.emplace_back(text, start, end - start);
    start = next;
  }
  return lines;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace tf

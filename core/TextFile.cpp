#include "TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "KeptFile.h"

namespace tf {

namespace {
void Note(const std::string& path, bool always);
}  // namespace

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
  else Note(path, false);
  return f_ != nullptr;
}

namespace {
// The one line-end rule of every reader: a line ends at CR LF, LF or a lone
// CR. The length of the line end that begins with c when next follows it
// (-1 at the end of the text): 2 for CR LF, 1 for a lone CR or LF, 0 when c
// ends no line.
constexpr int LineEndLength(int c, int next) { return c == '\n' ? 1 : c == '\r' ? (next == '\n' ? 2 : 1) : 0; }
}  // namespace

size_t LineEnd(std::string_view text, size_t start, size_t& next) {
  auto at = [&text](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : -1; };
  size_t end = start;
  while (end < text.size() && LineEndLength(at(end), -1) == 0) ++end;
  next = end + static_cast<size_t>(LineEndLength(at(end), at(end + 1)));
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
    int next = -1;
    if (c == '\r' && (next = std::getc(f_)) != EOF) std::ungetc(next, f_);
    if (const int ends = LineEndLength(c, next)) {
      if (ends == 2) std::getc(f_);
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

// What stood at a name when this program read it or last wrote it. Size and
// modification time tell a file rewritten in place by another program.
struct Identity {
  bool present = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {};
  Identity() = default;
  explicit Identity(const struct stat& st)
      : present(true), dev(st.st_dev), ino(st.st_ino), size(st.st_size), mtime(st.st_mtim) {}
  bool operator==(const Identity& o) const {
    return present == o.present && (!present || (dev == o.dev && ino == o.ino && size == o.size &&
                                                 mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec));
  }
};

std::mutex knownLock;
std::unordered_map<std::string, Identity>& Known() {
  static std::unordered_map<std::string, Identity> known;
  return known;
}

// The name as noted: absolute and without "." or "..", links not resolved.
std::string KeyOf(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(path, ec);
  return ec ? path : abs.lexically_normal().string();
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : path.substr(0, slash);
}

// A link is followed when the user or root owns it, or when its folder
// belongs to the user or root and nobody else may write it.
bool TrustedLink(const std::string& link, const struct stat& st) {
  const uid_t me = ::geteuid();
  if (st.st_uid == me || st.st_uid == 0) return true;
  struct stat folder {};
  if (::stat(FolderOf(link).c_str(), &folder) != 0) return false;
  return (folder.st_uid == me || folder.st_uid == 0) && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// What a save of path replaces: target is path, or the end of its chain of
// followed links (a relative link is read from the link's folder); found is
// what stands there. False when the chain ends at anything but a regular
// file, an unfollowed link or nothing; with tell, a device or pipe there is
// told.
bool SaveTarget(const std::string& path, std::string& target, Identity& found, bool& regular, bool tell) {
  target = path;
  found = Identity{};
  regular = false;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return true;  // nothing there
    found = Identity(st);
    if (S_ISREG(st.st_mode)) {
      regular = true;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      // A device, a pipe or a socket is never written as if it were a file.
      if (!S_ISDIR(st.st_mode) && tell) KeepNothing(path, target);
      return false;
    }
    if (!TrustedLink(target, st)) return true;  // the link itself is replaced
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(target.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return false;
    std::string link(buf.data(), static_cast<size_t>(n));
    if (link[0] != '/') {
      const size_t slash = target.rfind('/');
      if (slash != std::string::npos) link = target.substr(0, slash + 1) + link;
    }
    target = link;
  }
  return false;
}

void Note(const std::string& path, bool always) {
  std::string target;
  Identity found;
  bool regular = false;
  SaveTarget(path, target, found, regular, false);
  const std::lock_guard<std::mutex> lock(knownLock);
  if (always) Known()[KeyOf(path)] = found;
  else Known().try_emplace(KeyOf(path), found);
}

// Syncs the folder of path, so that a rename survives a power cut.
void SyncFolder(const std::string& path) {
  const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
}  // namespace

void NoteFileRead(const std::string& path) {
  if (!path.empty()) Note(path, true);
}

bool SaveFileAtomic(const std::string& linkOrPath, const std::string& content, bool ownerOnly) {
  if (linkOrPath.empty()) return false;
  std::string path;
  Identity found;
  bool regular = false;
  if (!SaveTarget(linkOrPath, path, found, regular, true)) return false;
  const std::string key = KeyOf(linkOrPath);
  bool changed = false;
  {
    const std::lock_guard<std::mutex> lock(knownLock);
    const auto it = Known().find(key);
    changed = it != Known().end() && !(it->second == found);
  }
  // Another file than the one read or last written: kept as found first,
  // once (a retry after a failed write makes no second copy).
  if (changed && regular) {
    if (!KeepFoundFile(linkOrPath, path)) return false;
    const std::lock_guard<std::mutex> lock(knownLock);
    Known()[key] = found;
  }
  std::string tmpl = path + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  bool ok = true;
  mode_t mode = ownerOnly ? 0600 : 0644;
  if (!ownerOnly && regular) {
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
  struct stat written {};
  if (ok && ::fsync(fd) != 0) ok = false;
  if (ok && ::fstat(fd, &written) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(name.data(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(name.data());
    return false;
  }
  SyncFolder(path);
  // The file as the file system tells it after the close and the rename (a
  // network share may settle its time only then).
  struct stat now {};
  if (::stat(path.c_str(), &now) == 0 && now.st_dev == written.st_dev && now.st_ino == written.st_ino) written = now;
  const std::lock_guard<std::mutex> lock(knownLock);
  Known()[key] = Identity(written);
  return true;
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
  if (ok) Note(path, false);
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

bool DeleteFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return false;
  const std::lock_guard<std::mutex> lock(knownLock);
  const auto it = Known().find(KeyOf(path));
  if (it != Known().end()) it->second = Identity{};
  return true;
}

}  // namespace tf

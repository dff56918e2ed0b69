#include "TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "KeptFile.h"

namespace tf {

namespace {
void Note(const std::string& path, bool always, const std::string* content = nullptr);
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

// A hash of a file's content, taken in blocks of a fixed size so that a
// file read in pieces hashes as the same text held whole.
constexpr size_t kHashBlock = 1 << 16;

uint64_t HashBlocks(std::string_view text, uint64_t h = 1469598103934665603ull) {
  for (size_t at = 0; at < text.size(); at += kHashBlock)
    h = (h ^ std::hash<std::string_view>{}(text.substr(at, kHashBlock))) * 1099511628211ull;
  return h;
}

// The hash of the regular file at path; false when it cannot be read whole.
bool HashOfFile(const std::string& path, uint64_t& hash) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  hash = HashBlocks({});
  std::vector<char> block(kHashBlock);
  while (ok) {
    size_t got = 0;
    while (got < block.size()) {
      const ssize_t n = ::read(fd, block.data() + got, block.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got == 0) break;
    if (ok) hash = HashBlocks(std::string_view(block.data(), got), hash);
    if (got < block.size()) break;
  }
  ::close(fd);
  return ok;
}

// What stood at a name when this program read it or last wrote it. Size and
// modification time tell a file rewritten in place by another program; the
// content's hash tells the same file after a re-mount, which gives it
// another device and often another inode (vfat numbers them per mount).
struct Identity {
  bool present = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {};
  bool hashed = false;
  uint64_t hash = 0;
  // The caller declared that the next save replaces whatever stands there.
  bool replace = false;
  Identity() = default;
  explicit Identity(const struct stat& st)
      : present(true), dev(st.st_dev), ino(st.st_ino), size(st.st_size), mtime(st.st_mtim) {}
};

// Whether found, at target, is the file noted.
bool SameFile(const Identity& noted, const Identity& found, const std::string& target) {
  if (noted.present != found.present) return false;
  if (!noted.present) return true;
  if (noted.size != found.size || noted.mtime.tv_sec != found.mtime.tv_sec || noted.mtime.tv_nsec != found.mtime.tv_nsec)
    return false;
  if (noted.dev == found.dev && noted.ino == found.ino) return true;
  uint64_t hash = 0;
  return noted.hashed && HashOfFile(target, hash) && hash == noted.hash;
}

std::mutex knownLock;
std::unordered_map<std::string, Identity>& Known() {
  static std::unordered_map<std::string, Identity> known;
  return known;
}

thread_local bool lastSaveTold = false;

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

// The kernel's rule for links in sticky folders that others may write: such
// a link is followed only when the user or the folder's owner owns it; root
// owns no link a user could plant. Links anywhere else are followed.
bool TrustedLink(const std::string& link, const struct stat& st) {
  const uid_t me = ::geteuid();
  if (st.st_uid == me || st.st_uid == 0) return true;
  struct stat folder {};
  if (::stat(FolderOf(link).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared || folder.st_uid == st.st_uid;
}

// What a save of path replaces: target is path, or the end of its chain of
// followed links (a relative link is read from the link's folder); found is
// what stands there; unfollowed is set when target is a link that is not
// followed. False when the chain ends at anything but a regular file, an
// unfollowed link or nothing; with tell, a device or pipe there is told.
bool SaveTarget(const std::string& path, std::string& target, Identity& found, bool& regular, bool& unfollowed,
                bool tell) {
  target = path;
  found = Identity{};
  regular = false;
  unfollowed = false;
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
      if (!S_ISDIR(st.st_mode) && tell) {
        KeepNothing(path, target);
        lastSaveTold = true;
      }
      return false;
    }
    if (!TrustedLink(target, st)) {
      unfollowed = true;  // the link itself is replaced
      return true;
    }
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

// Notes what stands at path as read; content is what was read, when the
// caller holds it.
void Note(const std::string& path, bool always, const std::string* content) {
  const std::string key = KeyOf(path);
  if (!always) {
    const std::lock_guard<std::mutex> lock(knownLock);
    if (Known().count(key)) return;
  }
  std::string target;
  Identity found;
  bool regular = false, unfollowed = false;
  SaveTarget(path, target, found, regular, unfollowed, false);
  if (regular) {
    if (content && static_cast<off_t>(content->size()) == found.size) {
      found.hash = HashBlocks(*content);
      found.hashed = true;
    } else {
      found.hashed = HashOfFile(target, found.hash);
    }
  }
  const std::lock_guard<std::mutex> lock(knownLock);
  if (always) Known()[key] = found;
  else Known().try_emplace(key, found);
}

// Syncs the folder of path, so that a rename survives a power cut.
void SyncFolder(const std::string& path) {
  const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// True when the regular file at path holds exactly content.
bool HoldsContent(const std::string& path, const Identity& found, const std::string& content) {
  if (static_cast<size_t>(found.size) != content.size()) return false;
  std::string now;
  return ReadFileUnnoted(path, now, content.size()) && now == content;
}

// Writes content to a new temporary file beside path and renames it over
// path; written is the file as it stands then.
bool WriteAndRename(const std::string& path, const std::string& content, mode_t mode, struct stat& written) {
  std::string tmpl = path + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0;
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
  return true;
}

}  // namespace

void NoteFileRead(const std::string& path) {
  if (!path.empty()) Note(path, true);
}

void MayReplace(const std::string& path) {
  if (path.empty()) return;
  const std::lock_guard<std::mutex> lock(knownLock);
  Known()[KeyOf(path)].replace = true;
}

bool LastSaveTold() { return lastSaveTold; }

bool SaveFileAtomic(const std::string& linkOrPath, const std::string& content, bool ownerOnly) {
  lastSaveTold = false;
  if (linkOrPath.empty()) return false;
  std::string path;
  Identity found;
  bool regular = false, unfollowed = false;
  if (!SaveTarget(linkOrPath, path, found, regular, unfollowed, true)) return false;
  const std::string key = KeyOf(linkOrPath);
  Identity noted;  // a name nobody noted: nothing was read there
  {
    const std::lock_guard<std::mutex> lock(knownLock);
    const auto it = Known().find(key);
    if (it != Known().end()) noted = it->second;
  }
  const bool ours = noted.replace || SameFile(noted, found, path);
  const auto remember = [&](Identity now) {
    now.hash = HashBlocks(content);
    now.hashed = true;
    const std::lock_guard<std::mutex> lock(knownLock);
    Known()[key] = now;
  };
  struct stat st {};
  const bool statted = regular && ::stat(path.c_str(), &st) == 0;
  // An existing target keeps its mode.
  const mode_t mode = ownerOnly ? 0600 : statted ? (st.st_mode & 0777) : 0644;
  // The bytes are there already: nothing to write, nothing to keep.
  if (statted && (!ownerOnly || (st.st_mode & 077) == 0) && HoldsContent(path, found, content)) {
    remember(Identity(st));
    return true;
  }
  // Another file than the one read or last written: kept as found first,
  // once (a retry after a failed write makes no second copy).
  if (!ours && regular) {
    if (!KeepFoundFile(linkOrPath, path)) {
      lastSaveTold = true;
      return false;
    }
    Identity kept = found;
    kept.hashed = HashOfFile(path, kept.hash);
    const std::lock_guard<std::mutex> lock(knownLock);
    Known()[key] = kept;
  }
  struct stat written {};
  if (!WriteAndRename(path, content, mode, written)) return false;
  if (unfollowed) TellLinkReplaced(linkOrPath);
  remember(Identity(written));
  return true;
}

bool ReadFileUnnoted(const std::string& path, std::string& out, uint64_t maxBytes) {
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

bool ReadWholeFile(const std::string& path, std::string& out, uint64_t maxBytes) {
  const bool ok = ReadFileUnnoted(path, out, maxBytes);
  if (ok) Note(path, false, &out);
  return ok;
}

bool StandsAsNoted(const std::string& path, std::string& target) {
  Identity found, noted;
  bool regular = false, unfollowed = false;
  if (!SaveTarget(path, target, found, regular, unfollowed, false)) return false;
  {
    const std::lock_guard<std::mutex> lock(knownLock);
    const auto it = Known().find(KeyOf(path));
    if (it != Known().end()) noted = it->second;
  }
  return !noted.replace && SameFile(noted, found, target);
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

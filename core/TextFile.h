// Text files: the line splitter every reader uses (a line ends at CR LF, LF
// or a lone CR), a line reader, a CR LF writer, and the atomic save that
// every file save goes through.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

// The line that starts at start ends before the returned index; next is
// where the following line starts. A line ends at CR LF, LF or a lone CR.
size_t LineEnd(std::string_view text, size_t start, size_t& next);

class TextReader {
 public:
  TextReader() = default;
  explicit TextReader(const std::string& path) { Open(path); }
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  bool Open(const std::string& path);
  bool IsOpen() const { return f_ != nullptr; }
  // Reads the next line without its line end (CR LF, LF or a lone CR);
  // false at end of file or on a read error.
  bool ReadLine(std::string& line);
  bool Eof() const { return eof_; }
  bool Failed() const { return failed_; }
  void Close();

 private:
  std::FILE* f_ = nullptr;
  bool eof_ = false;
  bool failed_ = false;
};

// Builds a file's content in memory; Save writes it atomically.
class TextWriter {
 public:
  // Appends text and CR LF.
  void WriteLine(const std::string& line) {
    buffer_ += line;
    buffer_ += "\r\n";
  }
  void Write(const std::string& text) { buffer_ += text; }
  const std::string& Content() const { return buffer_; }
  void Clear() { buffer_.clear(); }
  // Atomic save of the content (see SaveFileAtomic).
  bool Save(const std::string& path, bool ownerOnly = false) const;

 private:
  std::string buffer_;
};

// Writes content to a temporary file in the target's folder, checks every
// write, flushes, renames it over the target only when all succeeded, and
// syncs the folder. A failure leaves the old file as it was. ownerOnly gives
// mode 0600. Content equal to the bytes at the target writes nothing.
// The target is path, or where path's symbolic links lead wherever the
// kernel follows them: a link in a sticky folder that others may write is
// followed only when the user, root or the folder's owner owns it; another
// user's link there is itself replaced (told once), the file it points at is
// not. The chain must end at a regular file or at nothing, else the save is
// refused and told.
// A save replaces only what this program read or last wrote at path (device
// and inode; after a re-mount, the same size, time and content). A name
// nobody noted counts as "nothing was read": a file found there, or another
// one than was read, is kept beside path (".bak") before it is replaced, and
// when it cannot be kept the save is refused and told.
bool SaveFileAtomic(const std::string& path, const std::string& content, bool ownerOnly = false);

// Notes what stands at path now (the file a save would replace, or nothing)
// as what this program read there. Loads call it; the other reads note a
// path only when nothing is noted for it yet.
void NoteFileRead(const std::string& path);
// The caller declares that the next save of path replaces whatever stands
// there then: the user chose to replace it (an overwrite question answered
// Yes), or it is a copy this program made there.
void MayReplace(const std::string& path);
// True when the last failed save on this thread was refused with a box that
// names the cause (a device at the name, a file found that cannot be kept):
// the caller then shows no box of its own.
bool LastSaveTold();

// Whole file into out; false when it cannot be read. maxBytes caps the size.
bool ReadWholeFile(const std::string& path, std::string& out, uint64_t maxBytes = (1ull << 31));
// The same read, noting nothing: a copy or a comparison is no load.
bool ReadFileUnnoted(const std::string& path, std::string& out, uint64_t maxBytes = (1ull << 31));
// True when what stands at path is what this program noted there (read or
// last wrote) and no caller declared it may be replaced; target is where a
// save of path leads.
bool StandsAsNoted(const std::string& path, std::string& target);
// Splits text into lines at CR LF, LF and lone CR.
std::vector<std::string> SplitLines(const std::string& text);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool DeleteFile(const std::string& path);

}  // namespace tf

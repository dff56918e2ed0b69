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

// Writes content to a temporary file in the target's folder (the folder of a
// symbolic link's target, so that the link stays), checks every write,
// flushes, renames it over the target only when all succeeded, and syncs the
// folder. A failure leaves the old file as it was. ownerOnly gives mode 0600.
bool SaveFileAtomic(const std::string& path, const std::string& content, bool ownerOnly = false);

// Whole file into out; false when it cannot be read. maxBytes caps the size.
bool ReadWholeFile(const std::string& path, std::string& out, uint64_t maxBytes = (1ull << 31));
// Splits text into lines at CR LF, LF and lone CR.
std::vector<std::string> SplitLines(const std::string& text);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool DeleteFile(const std::string& path);

}  // namespace tf

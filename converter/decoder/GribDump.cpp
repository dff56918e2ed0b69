/*
 * Writes the dump: DumpFile owns the output stream, and the free functions turn a record's values
 * or section bytes into big-endian IEEE, text or native binary output through DumpFile::Write.
 * Open chooses between a temporary file and writing in place; Close then renames the temporary
 * file to its final name, while Discard drops it or takes an in-place file back. The writers
 * return nothing: a failed write is remembered in failed_ and comes out in the result of Close.
 */
#include "decoder/GribDump.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "decoder/GribContext.h"
#include "decoder/GribFormat.h"
#include "decoder/TemporaryName.h"

namespace grib {

std::string WriteFailureWords(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return "the disk is full";
    case EFBIG: return "the file-size limit is reached";
    case EACCES:
    case EPERM:
    case EROFS: return "no access";
    case EISDIR: return "no access (a folder has its name)";
    case ENOENT: return "the folder does not exist";
    case 0: return "a write error";
    default: return std::strerror(error);
  }
}

// Keeps the errno of the first failure. Call it straight after the failing call, before another
// call can change errno.
void DumpFile::Fail() {
  if (!failed_ || error_ == 0) error_ = errno;
  failed_ = true;
}

bool DumpFile::Open(const std::string& path, bool append) {
  // Must come first: Close still needs the old path_ and temp_ to finish a dump left open.
  Close();
  failed_ = false;
  error_ = 0;
  path_ = path;
  temp_.clear();
  append_ = append;
  startSize_ = 0;
  struct stat st {};
  // lstat does not follow links, so a symbolic link is not taken for a regular file and goes to
  // the in-place branch.
  const bool present = ::lstat(path.c_str(), &st) == 0;
  if (!append && (!present || S_ISREG(st.st_mode))) {
    // A new dump is written under a name of its own beside the file and
    // takes the file's name only when the run succeeds.
    std::string temp = TemporaryTemplate(path);
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
      error_ = errno;
      return false;
    }
    // The umask can only be read by setting it, so it is put back at once. mkstemp creates the
    // file as 0600; a umask of 022 makes it 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0644 & ~mask);
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
      error_ = errno;
      ::close(fd);
      std::remove(temp.c_str());
      return false;
    }
    // A non-empty temp_ tells Close and Discard that there is a file to rename or remove.
    temp_ = temp;
    return true;
  }
  // Appended to, a device or a pipe: written in place (a link is refused).
  file_ = OpenOutputFile(path, append);
  if (!file_) error_ = errno;
  if (file_ && append && std::fseek(file_, 0, SEEK_END) == 0) startSize_ = std::ftell(file_);
  return file_ != nullptr;
}

void DumpFile::Discard() {
  if (!file_) return;
  if (!temp_.empty()) {
    std::fclose(file_);
    file_ = nullptr;
    std::remove(temp_.c_str());
    temp_.clear();
    return;
  }
  // Only a regular file is taken back: a dump sent to a device (/dev/null)
  // or a pipe is left as it is.
  struct stat st {};
  const bool regular = ::fstat(::fileno(file_), &st) == 0 && S_ISREG(st.st_mode);
  if (regular && append_ && startSize_ > 0) {
    // Buffered bytes must go out before the cut, or fclose would write them after it.
    std::fflush(file_);
    if (::ftruncate(::fileno(file_), static_cast<off_t>(startSize_)) != 0) failed_ = true;
  }
  std::fclose(file_);
  file_ = nullptr;
  if (regular && !(append_ && startSize_ > 0)) std::remove(path_.c_str());
}

void DumpFile::Write(const void* data, size_t size) {
  if (!file_ || size == 0) return;
  if (std::fwrite(data, 1, size, file_) != size) Fail();
}

bool DumpFile::Close() {
  if (!file_) return !failed_;
  if (std::fflush(file_) != 0 || std::ferror(file_)) Fail();
  if (std::fclose(file_) != 0) Fail();
  file_ = nullptr;
  if (!temp_.empty()) {
    // After any failed write the rename is skipped, so an older dump under path_ stays as it was.
    if (failed_ || std::rename(temp_.c_str(), path_.c_str()) != 0) {
      if (!failed_) Fail();
      std::remove(temp_.c_str());
    }
    temp_.clear();
  }
  return !failed_;
}

void WriteBigEndianInt(int32_t value, DumpFile& dump) {
  uint32_t v = static_cast<uint32_t>(value);
  uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                  static_cast<uint8_t>(v)};
  dump.Write(b, 4);
}

void WriteNativeInt(int32_t value, DumpFile& dump) { dump.Write(&value, 4); }

void WriteIeeeRecord(const RecordValues& values, int64_t nxny, int32_t headerType, DumpFile& dump) {
  // Byte length, written before and after the values. At MaxGridPoints it is 67108864, which fits
  // 32 bits.
  const int32_t count = static_cast<int32_t>(nxny * 4);
  if (headerType != HeaderNone) WriteBigEndianInt(count, dump);
  uint8_t buf[4096];
  size_t used = 0;
  for (int64_t i = 0; i < nxny; ++i) {
    FloatToIeeeBytes(values[i], buf + used);
    used += 4;
    // The buffer holds exactly 1024 values, so used lands on its size; an empty remainder is
    // ignored by Write.
    if (used == sizeof buf) {
      dump.Write(buf, used);
      used = 0;
    }
  }
  dump.Write(buf, used);
  if (headerType != HeaderNone) WriteBigEndianInt(count, dump);
}

void WriteTextRecord(const RecordValues& values, int32_t nx, int32_t ny, int64_t nxny, int32_t headerType,
                     DumpFile& dump) {
  std::string out;
  out.reserve(1 << 16);
  if (headerType == HeaderSimple) {
    // A 3 by 2 grid with 6 values gets "3 2"; with 5 values it gets "5 1".
    if (nx > 0 && ny > 0 && int64_t{nx} * ny == nxny) {
      fmt::AppendInt(out, nx);
      out += ' ';
      fmt::AppendInt(out, ny);
    } else {
      fmt::AppendInt(out, nxny);
      out += " 1";
    }
    out += "\r\n";
  }
  // Null values means that each point equals constant, so the number is formatted only once.
  if (!values.values && nxny > 0) {  // one line, repeated
    std::string line;
    fmt::AppendG(line, static_cast<double>(values.constant));
    line += "\r\n";
    for (int64_t i = 0; i < nxny; ++i) {
      out += line;
      if (out.size() > 60000) {
        dump.Write(out.data(), out.size());
        out.clear();
      }
    }
  }
  for (int64_t i = 0; values.values && i < nxny; ++i) {
    fmt::AppendG(out, static_cast<double>(values.values[i]));
    out += "\r\n";
    if (out.size() > 60000) {
      dump.Write(out.data(), out.size());
      out.clear();
    }
  }
  dump.Write(out.data(), out.size());
}

void WriteBinRecord(const RecordValues& values, int64_t nxny, int32_t headerType, DumpFile& dump) {
  const int32_t count = static_cast<int32_t>(nxny * 4);
  if (headerType == HeaderSimple) WriteNativeInt(count, dump);
  if (values.values) {
    dump.Write(values.values, static_cast<size_t>(nxny) * 4);
  } else {
    float block[1024];
    for (float& v : block) v = values.constant;
    // 2500 values go out as 1024, 1024 and 452.
    for (int64_t left = nxny; left > 0; left -= 1024)
      dump.Write(block, static_cast<size_t>(left < 1024 ? left : 1024) * 4);
  }
  if (headerType == HeaderSimple) WriteNativeInt(count, dump);
}

namespace {
void WriteBlock(const char* tag, Bytes section, int32_t outputType, int32_t headerType, DumpFile& dump) {
  // The length includes the 4-byte tag: a 28-byte section gives 32, an absent one 4 with the tag
  // alone.
  const int32_t count = static_cast<int32_t>(section.size + 4);
  auto frame = [&] {
    if (headerType != HeaderSimple) return;
    if (outputType == OutputIeee) WriteBigEndianInt(count, dump);
    else WriteNativeInt(count, dump);
  };
  frame();
  dump.Write(tag, 4);
  if (section.data) dump.Write(section.data, section.size);
  frame();
}
}  // namespace

void WriteSectionBlocks(Bytes pds, Bytes gds, int32_t outputType, int32_t headerType, DumpFile& dump) {
  WriteBlock("PDS ", pds, outputType, headerType, dump);
  WriteBlock("GDS ", gds.data ? gds : Bytes{}, outputType, headerType, dump);
}

}  // namespace grib

// The dump file and its four forms: text, native binary, big-endian IEEE and
// the raw record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "decoder/GribNumbers.h"

namespace grib {

// A dump file that remembers any failed write until it is closed.
class DumpFile {
 public:
  DumpFile() = default;
  DumpFile(const DumpFile&) = delete;
  DumpFile& operator=(const DumpFile&) = delete;
  ~DumpFile() { Close(); }
  bool Open(const std::string& path, bool append);
  bool IsOpen() const { return file_ != nullptr; }
  void Write(const void* data, size_t size);
  bool Failed() const { return failed_; }
  // The errno of the first failed opening, write or close (0: none known).
  int Error() const { return error_; }
  // Flushes and closes; false when any write (or the close) failed. A new
  // dump (not appended to) is written under a temporary name beside its
  // file and renamed over it here when every write succeeded.
  bool Close();
  // Closes and takes back what this opening wrote: the temporary file is
  // removed, or an appended one cut back to its size at the opening.
  void Discard();

 private:
  void Fail();  // marks the dump failed, keeping the first errno
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  int error_ = 0;
  std::string path_;
  std::string temp_;  // the new dump's own name until it is whole
  bool append_ = false;
  long startSize_ = 0;
};

// Why a write failed, in words: "the disk is full", "the file-size limit is
// reached", "no access"; otherwise the system's own text.
std::string WriteFailureWords(int error);

// The values of one record: an array, or for a constant field one value that
// stands for every point (no array of its size is needed).
struct RecordValues {
  const float* values = nullptr;
  float constant = 0;
  float operator[](int64_t i) const { return values ? values[i] : constant; }
};

void WriteBigEndianInt(int32_t value, DumpFile& dump);
void WriteNativeInt(int32_t value, DumpFile& dump);
void WriteIeeeRecord(const RecordValues& values, int64_t nxny, int32_t headerType, DumpFile& dump);
// "%g" lines with CR LF ends, after the "nx ny" header line with simple headers.
void WriteTextRecord(const RecordValues& values, int32_t nx, int32_t ny, int64_t nxny, int32_t headerType,
                     DumpFile& dump);
void WriteBinRecord(const RecordValues& values, int64_t nxny, int32_t headerType, DumpFile& dump);
// The "-H" blocks of bin and ieee dumps: "PDS " + PDS, "GDS " + GDS.
void WriteSectionBlocks(Bytes pds, Bytes gds, int32_t outputType, int32_t headerType, DumpFile& dump);

}  // namespace grib

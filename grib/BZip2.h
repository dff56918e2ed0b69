// bzip2 streams over byte streams: a read-only decompression stream and a
// write-only compression stream, both with a progress event.
#pragma once

#include <bzlib.h>

#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// "Invalid stream operation" and the library's own failures.
// The reason of a bzip2 library code in words: "not a bzip2 file" for -5.
std::string BZip2ErrorWords(int code);
// The text of a stream error: "error -5: not a bzip2 file"; words in place
// of the library's own when given.
std::string BZip2ErrorText(int code, const std::string& words = "");

class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EBZip2Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EBZCompressionError : public EBZip2Error {
 public:
  using EBZip2Error::EBZip2Error;
};
class EBZDecompressionError : public EBZip2Error {
 public:
  using EBZip2Error::EBZip2Error;
};

enum class SeekOrigin { Beginning, Current, End };

class TCustomBZip2Stream {
 public:
  using ProgressEvent = std::function<void(TCustomBZip2Stream& sender)>;
  virtual ~TCustomBZip2Stream() = default;
  TCustomBZip2Stream(const TCustomBZip2Stream&) = delete;
  TCustomBZip2Stream& operator=(const TCustomBZip2Stream&) = delete;

  virtual int64_t Read(char* buffer, int64_t count) = 0;
  virtual int64_t Write(const char* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;

  ProgressEvent OnProgress;
  // The position of the underlying stream after the last block.
  int64_t StreamPosition() const { return streamPos_; }

 protected:
  TCustomBZip2Stream();
  void Progress() {
    if (OnProgress) OnProgress(*this);
  }
  bz_stream bz_{};
  int64_t streamPos_ = 0;
};

class TBZDecompressionStream final : public TCustomBZip2Stream {
 public:
  // The largest output accepted (bytes); more is a decompression error.
  static constexpr int64_t DefaultMaxOutput = int64_t{1} << 30;
  explicit TBZDecompressionStream(std::istream& source, int64_t maxOutput = DefaultMaxOutput);
  ~TBZDecompressionStream() override;

  // Produces count bytes unless the data ends first; a stream cut short, bad
  // data or more than the output limit raise EBZDecompressionError.
  int64_t Read(char* buffer, int64_t count) override;
  int64_t Write(const char* buffer, int64_t count) override;
  // 0 from the beginning restarts, a forward seek skips, position queries
  // answer; anything else raises EStreamError.
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Position() const { return produced_; }

 private:
  void Start();
  void Stop();
  bool FillInput();
  std::istream& source_;
  int64_t startPos_ = 0;
  int64_t maxOutput_;
  int64_t produced_ = 0;
  std::vector<char> in_;
  bool open_ = false;
  bool inStream_ = false;      // a stream has begun and not ended
  bool streamsEnded_ = false;  // at least one stream has ended
  bool finished_ = false;      // last stream ended and no data follows
};

enum class TBlockSize100k { bs1 = 1, bs2, bs3, bs4, bs5, bs6, bs7, bs8, bs9 };

class TBZCompressionStream final : public TCustomBZip2Stream {
 public:
  TBZCompressionStream(TBlockSize100k blockSize, std::ostream& dest);
  // Finishes the compressed stream (errors are dropped here; call Finish to see them).
  ~TBZCompressionStream() override;

  int64_t Read(char* buffer, int64_t count) override;
  int64_t Write(const char* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  // Ends the compressed stream and writes the rest; further writes raise.
  void Finish();

 private:
  void Flush();
  std::ostream& dest_;
  std::vector<char> out_;
  int64_t consumed_ = 0;
  bool open_ = false;
};

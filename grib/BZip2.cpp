/*
 * Wraps the bzip2 library as decompression on read and compression on write, each passing data
 * through one 65536-byte buffer. Reading refills the input buffer when the library has used it up
 * and joins consecutive compressed streams into one output; writing feeds the library and empties
 * the output buffer into the destination whenever it fills. The library state sits in the common
 * base class, and the open flags pair each successful init with one end call. Library failures
 * become exceptions that carry the code and its words.
 */
#include "BZip2.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int BufferSize = 65536;

void* BzAlloc(void*, int items, int size) { return std::calloc(static_cast<size_t>(items), static_cast<size_t>(size)); }
void BzFree(void*, void* p) { std::free(p); }

[[noreturn]] void Fail(int code, bool compress) {
  const std::string text = BZip2ErrorText(code);
  if (compress) throw EBZCompressionError(text);
  throw EBZDecompressionError(text);
}

[[noreturn]] void Invalid() { throw EStreamError("Invalid stream operation"); }

// A source that cannot tell its position returns -1, which is taken as 0.
int64_t Tell(std::istream& s) {
  const auto p = s.tellg();
  return p < 0 ? 0 : static_cast<int64_t>(p);
}

}  // namespace

std::string BZip2ErrorWords(int code) {
  switch (code) {
    case BZ_SEQUENCE_ERROR: return "the library was called out of order";
    case BZ_PARAM_ERROR: return "a wrong parameter";
    case BZ_MEM_ERROR: return "not enough memory";
    case BZ_DATA_ERROR: return "the compressed data are damaged";
    case BZ_DATA_ERROR_MAGIC: return "not a bzip2 file";
    case BZ_IO_ERROR: return "a read or write error";
    case BZ_UNEXPECTED_EOF: return "the download is cut short";
    case BZ_OUTBUFF_FULL: return "more data than the limit";
    case BZ_CONFIG_ERROR: return "the bzip2 library does not fit this program";
    default: return "an unknown error";
  }
}

std::string BZip2ErrorText(int code, const std::string& words) {
  return "error " + std::to_string(code) + ": " + (words.empty() ? BZip2ErrorWords(code) : words);
}

TCustomBZip2Stream::TCustomBZip2Stream() {
  bz_.bzalloc = BzAlloc;
  bz_.bzfree = BzFree;
  bz_.opaque = nullptr;
}

TBZDecompressionStream::TBZDecompressionStream(std::istream& source, int64_t maxOutput)
    : source_(source), maxOutput_(maxOutput), in_(BufferSize) {
  startPos_ = Tell(source_);
  streamPos_ = startPos_;
  Start();
}

TBZDecompressionStream::~TBZDecompressionStream() { Stop(); }

void TBZDecompressionStream::Start() {
  bz_.next_in = nullptr;
  bz_.avail_in = 0;
  const int rc = BZ2_bzDecompressInit(&bz_, 0, 0);
  if (rc != BZ_OK) Fail(rc, false);
  open_ = true;
}

void TBZDecompressionStream::Stop() {
  if (open_) BZ2_bzDecompressEnd(&bz_);
  open_ = false;
}

bool TBZDecompressionStream::FillInput() {
  source_.read(in_.data(), BufferSize);
  const auto got = source_.gcount();
  // Reading a short last block sets the eof and fail bits, and tellg would then answer -1;
  // clearing them keeps the position usable, and a further read at the end just gets no bytes.
  if (source_.eof()) source_.clear();
  streamPos_ = Tell(source_);
  bz_.next_in = in_.data();
  bz_.avail_in = static_cast<unsigned>(got);
  return got > 0;
}

int64_t TBZDecompressionStream::Read(char* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count && !finished_) {
    if (bz_.avail_in == 0 && !FillInput()) {
      // No input left: fine only between streams, after at least one.
      if (inStream_ || !streamsEnded_) Fail(BZ_UNEXPECTED_EOF, false);
      finished_ = true;
      break;
    }
    // A large request is served in rooms of at most 65536 bytes: with 100000 wanted, the first
    // room is 65536 and, once that is full, the next is 34464.
    const int64_t room = std::min<int64_t>(count - done, BufferSize);
    bz_.next_out = buffer + done;
    bz_.avail_out = static_cast<unsigned>(room);
    const int rc = BZ2_bzDecompress(&bz_);
    const int64_t made = room - bz_.avail_out;
    done += made;
    produced_ += made;
    // Tested after decoding, so output of exactly maxOutput_ bytes is accepted and an overrun is
    // noticed within one room.
    if (produced_ > maxOutput_) Fail(BZ_OUTBUFF_FULL, false);
    Progress();
    if (rc == BZ_STREAM_END) {
      // Restart the library for a following stream.
      char* rest = bz_.next_in;
      // The buffer may already hold the start of the next stream. Start resets next_in and
      // avail_in, so both are saved before it and put back after it, or those bytes would be lost.
      const unsigned restLen = bz_.avail_in;
      Stop();
      Start();
      bz_.next_in = rest;
      bz_.avail_in = restLen;
      inStream_ = false;
      streamsEnded_ = true;
      continue;
    }
    // Bytes after a finished stream that begin no stream are ignored, as
    // bzip2 itself does.
    if (rc == BZ_DATA_ERROR_MAGIC && !inStream_ && streamsEnded_) {
      finished_ = true;
      break;
    }
    if (rc != BZ_OK) Fail(rc, false);
    // From here until the end of this stream, running out of input is an error and no longer a
    // normal finish.
    inStream_ = true;
  }
  return done;
}

int64_t TBZDecompressionStream::Write(const char*, int64_t) { Invalid(); }

int64_t TBZDecompressionStream::Seek(int64_t offset, SeekOrigin origin) {
  if (origin == SeekOrigin::Beginning && offset == 0) {
    Stop();
    // seekg does nothing on a stream in a failed state, so the state is cleared first.
    source_.clear();
    source_.seekg(startPos_);
    streamPos_ = startPos_;
    produced_ = 0;
    inStream_ = false;
    streamsEnded_ = false;
    finished_ = false;
    Start();
    return 0;
  }
  // Output can only move forward. With 1000 bytes produced, Current 500 and Beginning 1500 both
  // give target 1500, and Current 0 gives 1000 and skips nothing; Beginning 800 or any End leaves
  // -1 and raises.
  int64_t target = -1;
  if (origin == SeekOrigin::Current && offset >= 0) target = produced_ + offset;
  if (origin == SeekOrigin::Beginning && offset >= produced_) target = offset;
  if (target < 0) Invalid();
  char skip[4096];
  while (produced_ < target) {
    const int64_t want = std::min<int64_t>(target - produced_, sizeof skip);
    // A short read means the data ended before the target, so the position returned can be lower
    // than the one asked for.
    if (Read(skip, want) < want) break;
  }
  return produced_;
}

TBZCompressionStream::TBZCompressionStream(TBlockSize100k blockSize, std::ostream& dest)
    : dest_(dest), out_(BufferSize) {
  const auto p = dest_.tellp();
  streamPos_ = p < 0 ? 0 : static_cast<int64_t>(p);
  const int rc = BZ2_bzCompressInit(&bz_, static_cast<int>(blockSize), 0, 0);
  if (rc != BZ_OK) Fail(rc, true);
  open_ = true;
  bz_.next_out = out_.data();
  bz_.avail_out = BufferSize;
}

TBZCompressionStream::~TBZCompressionStream() {
  try {
    Finish();
  } catch (const std::exception&) {}
  // Still open only when Finish threw before its own end call, so the library memory is released
  // once in either case.
  if (open_) BZ2_bzCompressEnd(&bz_);
}

void TBZCompressionStream::Flush() {
  const auto n = static_cast<std::streamsize>(BufferSize - bz_.avail_out);
  if (n > 0) {
    dest_.write(out_.data(), n);
    if (!dest_) Fail(BZ_IO_ERROR, true);
    const auto p = dest_.tellp();
    // A destination that cannot tell its position is followed by adding the bytes written.
    streamPos_ = p < 0 ? streamPos_ + n : static_cast<int64_t>(p);
  }
  bz_.next_out = out_.data();
  bz_.avail_out = BufferSize;
}

int64_t TBZCompressionStream::Write(const char* buffer, int64_t count) {
  if (!open_) Invalid();
  int64_t left = count;
  while (left > 0) {
    const unsigned step = static_cast<unsigned>(std::min<int64_t>(left, BufferSize));
    bz_.next_in = const_cast<char*>(buffer + (count - left));
    bz_.avail_in = step;
    // The library can stop with input left over when the output buffer is full; flushing makes
    // room, and the loop repeats until the whole step is taken.
    while (bz_.avail_in > 0) {
      const int rc = BZ2_bzCompress(&bz_, BZ_RUN);
      if (rc != BZ_RUN_OK) Fail(rc, true);
      if (bz_.avail_out == 0) Flush();
      Progress();
    }
    left -= step;
  }
  consumed_ += count;
  return count;
}

void TBZCompressionStream::Finish() {
  if (!open_) return;
  bz_.next_in = nullptr;
  bz_.avail_in = 0;
  for (;;) {
    // BZ_FINISH_OK means that compressed data is still waiting for room, so the buffer is emptied
    // and the call repeated until BZ_STREAM_END.
    const int rc = BZ2_bzCompress(&bz_, BZ_FINISH);
    if (rc != BZ_FINISH_OK && rc != BZ_STREAM_END) Fail(rc, true);
    Flush();
    Progress();
    if (rc == BZ_STREAM_END) break;
  }
  BZ2_bzCompressEnd(&bz_);
  open_ = false;
}

int64_t TBZCompressionStream::Read(char*, int64_t) { Invalid(); }

int64_t TBZCompressionStream::Seek(int64_t offset, SeekOrigin origin) {
  // The one supported seek is the position query, answered in uncompressed bytes accepted, not in
  // bytes written to the destination.
  if (offset == 0 && origin == SeekOrigin::Current) return consumed_;
  Invalid();
}

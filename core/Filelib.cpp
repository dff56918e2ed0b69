/*
 * Downloads and copies files, reads, scales and writes JPEG images, starts programs and mails, and
 * handles version and password text. A download or copy is first written to a temporary file
 * beside its target and reaches the target only when complete, so a failure leaves an existing
 * target as it was. Downloads run curl in short slices between which the event loop gets its turn,
 * so other handlers of the program can run before the call returns. Images pass through Bitmap as
 * packed RGB rows, and the pixel bound is checked before the decoder asks for an output buffer.
 */
#include "Filelib.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <turbojpeg.h>

#include <vector>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "Clock.h"
#include "Codepage.h"
#include "EventWait.h"
#include "NumText.h"
#include "Paths.h"
#include "TextFile.h"
#include "Unitlib.h"
#include "UserPrompt.h"

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A temporary file beside target; fd and name out. -1 on failure.
int MakeTempBeside(const std::string& target, std::string& tmpName) {
  std::string dir = paths::ExtractFilePath(target);
  tmpName = dir + "." + paths::ExtractFileName(target) + ".tmpXXXXXX";
  // mkstemp writes the chosen name over the X's, so it needs a writable, zero-terminated buffer.
  // Using the target's folder keeps the later rename within one file system, where it is atomic.
  std::vector<char> buf(tmpName.begin(), tmpName.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd >= 0) tmpName.assign(buf.data());
  return fd;
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool WriteAll(int fd, const char* data, size_t n) {
  // write may take only part of the data, so the loop advances by what was taken; after EINTR
  // nothing was written and the call is repeated.
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Download.

struct DownloadState {
  int fd = -1;
  bool writeFailed = false;
  bool tooLong = false;
  bool stalled = false;
  uint64_t bytes = 0;
  uint64_t maxBytes = 0;
  // Monotonic time in ms of the last block, or of the start before the first one.
  int64_t lastData = 0;
  int32_t stallMs = 0;
};

size_t WriteBlock(char* ptr, size_t size, size_t nmemb, void* user) {
  auto* st = static_cast<DownloadState*>(user);
  size_t n = size * nmemb;
  // Checked before the write, so the file never exceeds maxBytes even when the server announces no
  // length. A return other than n makes curl stop with a write error.
  if (st->maxBytes > 0 && st->bytes + n > st->maxBytes) {
    st->tooLong = true;
    return 0;  // ends the transfer
  }
  if (!WriteAll(st->fd, ptr, n)) {
    st->writeFailed = true;
    return 0;  // ends the transfer
  }
  st->bytes += n;
  st->lastData = clk::MonotonicMs();
  return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* st = static_cast<DownloadState*>(user);
  // Only body data renews lastData, so lookup, connection and redirects count toward the stall
  // time too. A nonzero return makes curl abort.
  st->stalled = clk::MonotonicMs() - st->lastData > st->stallMs;
  return st->stalled ? 1 : 0;
}

std::string MegabytesText(uint64_t bytes) { return num::FormatGeneral(static_cast<double>(bytes) / 1048576.0, 4); }

// The reason of a failed transfer for the user.
std::string FailureText(CURLcode rc, const DownloadState& st, long status, const DownloadOptions& options,
                        int32_t totalMs) {
  // The flags come before curl's codes: a block refused as too long also ends in
  // CURLE_WRITE_ERROR, and a stall shows only as an abort by the callback.
  if (st.tooLong || rc == CURLE_FILESIZE_EXCEEDED) return "larger than " + MegabytesText(options.maxBytes) + " MB";
  if (st.writeFailed || rc == CURLE_WRITE_ERROR) return "cannot write the file";
  if (st.stalled) return st.bytes == 0 ? "no answer" : "no data for " + num::FormatInt(options.stallMs / 1000) + " s";
  switch (rc) {
    case CURLE_OK: break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return "host not found";
    case CURLE_COULDNT_CONNECT: return "no connection";
    case CURLE_OPERATION_TIMEDOUT:
      if (st.bytes == 0 && status == 0) return "no answer";
      return "not complete after " + num::FormatGeneral(totalMs / 1000.0, 3) + " s";
    case CURLE_UNSUPPORTED_PROTOCOL: return "address not supported";
    case CURLE_TOO_MANY_REDIRECTS: return "too many redirections";
    default: return curl_easy_strerror(rc);
  }
  if (status >= 400) return "HTTP status " + num::FormatInt(status);
  return "empty answer";
}

int CurlMultiPerform(void* multi, int* running) { return curl_multi_perform(static_cast<CURLM*>(multi), running); }

// Runs the transfer through curl's multi interface, letting the event loop
// run once at the start and then at least every slice while waiting for the
// socket. A failure of the multi interface itself gives its own text in
// multiError.
CURLcode RunTransfer(CURL* curl, std::string& multiError) {
  constexpr int kSliceMs = 10;
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  // Stays the result when the loop ends without a message for this transfer.
  CURLcode rc = CURLE_FAILED_INIT;
  CURLMcode mc = curl_multi_add_handle(multi, curl);
  if (mc == CURLM_OK) {
    // Set one slice back so that the first round already runs the events.
    int64_t lastEvents = SteadyMs() - kSliceMs;
    bool done = false;
    while (!done) {
      int running = 0;
      mc = static_cast<CURLMcode>(DownloadMultiPerform(multi, &running));
      if (mc != CURLM_OK) break;
      int left = 0;
      // Messages are read before running is tested, because the round that finishes the transfer
      // also brings running to 0.
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) {
          rc = msg->data.result;
          done = true;
        }
      }
      if (done || running == 0) break;
      // The limits are curl's own; the events run by the steady clock, so a
      // fake program clock cannot starve them.
      if (SteadyMs() - lastEvents >= kSliceMs) {
        ewait::ProcessEvents();
        lastEvents = SteadyMs();
      }
      mc = curl_multi_poll(multi, nullptr, 0, kSliceMs, nullptr);
      if (mc != CURLM_OK) break;
    }
    // The easy handle must leave the multi handle before either is cleaned up; the caller still
    // reads the status from it afterwards.
    curl_multi_remove_handle(multi, curl);
  }
  if (mc != CURLM_OK) multiError = curl_multi_strerror(mc);
  curl_multi_cleanup(multi);
  return rc;
}

void GlobalCurlInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// ---------------------------------------------------------------------------
// JPEG.

bool EncodeJpeg(const Bitmap& bmp, int quality, std::string& out) {
  // The encoder reads Width * Height * 3 bytes through a bare pointer, so a buffer of any other
  // size is refused.
  if (bmp.Empty() || bmp.Rgb.size() != static_cast<size_t>(bmp.Width) * bmp.Height * 3) return false;
  tjhandle h = tjInitCompress();
  if (!h) return false;
  // With a null pointer the library allocates the buffer itself, and it has to be released with
  // tjFree, also after a failure.
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  if (quality < 1) quality = 1;
  if (quality > 100) quality = 100;
  int rc = tjCompress2(h, bmp.Rgb.data(), bmp.Width, bmp.Width * 3, bmp.Height, TJPF_RGB, &jpeg, &size, TJSAMP_420,
                       quality, 0);
  bool ok = rc == 0 && jpeg && size > 0;
  if (ok) out.assign(reinterpret_cast<const char*>(jpeg), size);
  if (jpeg) tjFree(jpeg);
  tjDestroy(h);
  return ok;
}

// Round half to even, as the program rounds.
int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Unreserved characters of a URI pass; everything else is %XX of UTF-8.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

bool ImagePixelsAreBounded(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return false;
  // Each side is held to the bound first, so huge values are refused before the product is formed.
  if (width > static_cast<int64_t>(kMaxPixels) || height > static_cast<int64_t>(kMaxPixels)) return false;
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxPixels;
}

namespace {
// The largest scale of the decoder that brings w x h within the pixel bound;
// false when none does.
bool ReducedSize(int& w, int& h) {
  int n = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&n);
  const tjscalingfactor* best = nullptr;
  for (int i = 0; factors && i < n; ++i) {
    const tjscalingfactor& f = factors[i];
    if (f.num > f.denom || !ImagePixelsAreBounded(TJSCALED(w, f), TJSCALED(h, f))) continue;
    // Compares the fractions by cross multiplication: 1/2 beats 3/8 because 1 * 8 > 3 * 2.
    if (!best || f.num * best->denom > best->num * f.denom) best = &f;
  }
  if (!best) return false;
  w = TJSCALED(w, (*best));
  h = TJSCALED(h, (*best));
  return true;
}
}  // namespace

// Reads the header, asks rows for a buffer of the final size and decodes into it. rows gets width
// and height, sets pitch to the bytes per row and returns the buffer, which must hold all rows and
// stay valid until the call ends. Each failure puts its reason in why, and the result is whether
// why stayed empty; after a failure the buffer may hold part of an image.
bool DecodeJpeg(const std::string& data, const JpegRows& rows, std::string& why, bool reduce) {
  why.clear();
  tjhandle h = tjInitDecompress();
  if (!h) {
    why = "not a readable JPEG";
    return false;
  }
  int w = 0, hgt = 0, sub = 0, cs = 0;
  auto* src = reinterpret_cast<const unsigned char*>(data.data());
  const auto size = static_cast<unsigned long>(data.size());
  // ReducedSize changes w and hgt in place, and the decoder picks its scale from the size passed
  // to it.
  if (tjDecompressHeader3(h, src, size, &w, &hgt, &sub, &cs) != 0 || w <= 0 || hgt <= 0) {
    why = "not a readable JPEG";
  } else if (!ImagePixelsAreBounded(w, hgt) && !(reduce && ReducedSize(w, hgt))) {
    why = kImageTooLarge;
  } else {
    size_t pitch = 0;
    uint8_t* out = rows(w, hgt, pitch);
    const bool cmyk = cs == TJCS_CMYK || cs == TJCS_YCCK;
    if (!out || pitch < static_cast<size_t>(w) * 3 || pitch > INT32_MAX) {
      why = "out of memory";
    } else if (!cmyk && tjDecompress2(h, src, size, out, w, static_cast<int>(pitch), hgt, TJPF_RGB, 0) != 0) {
      // A warning (a truncated or damaged file) also gives -1: refused.
      why = "not a readable JPEG";
    } else if (cmyk) {
      // Decoded as the file holds it (Adobe's inverted CMYK), then each row to RGB.
      std::vector<uint8_t> ink(static_cast<size_t>(w) * static_cast<size_t>(hgt) * 4);
      if (tjDecompress2(h, src, size, ink.data(), w, w * 4, hgt, TJPF_CMYK, 0) != 0) {
        why = "not a readable JPEG";
      } else {
        for (int y = 0; y < hgt; ++y) {
          const uint8_t* p = &ink[static_cast<size_t>(y) * static_cast<size_t>(w) * 4];
          uint8_t* d = out + static_cast<size_t>(y) * pitch;
          // In the inverted values 255 means no ink, so colour times black gives the light that is
          // left: 200 with a black value of 128 becomes 200 * 128 / 255 = 100.
          for (int x = 0; x < w; ++x, p += 4, d += 3)
            for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>(p[k] * p[3] / 255);
        }
      }
    }
  }
  tjDestroy(h);
  return why.empty();
}

// Negative sides become 0, which leaves an empty bitmap; earlier pixels are discarded and the new
// ones are black.
void Bitmap::SetSize(int32_t width, int32_t height) {
  Width = width > 0 ? width : 0;
  Height = height > 0 ? height : 0;
  Rgb.assign(static_cast<size_t>(Width) * static_cast<size_t>(Height) * 3, 0);
}

// ---------------------------------------------------------------------------

int32_t DownloadTimeLimitS = DefaultDownloadTimeLimitS;
int (*DownloadMultiPerform)(void* multi, int* running) = CurlMultiPerform;

bool DownloadUrlToFile(const std::string& url, const std::string& path, const DownloadOptions& options) {
  std::string error;
  return DownloadUrlToFile(url, path, options, error);
}

// Streams the body into a temporary file through WriteBlock, judges the result, and renames the
// file over path only after it has been flushed and closed. When one of these steps fails, error
// takes the first reason and the temporary file is removed.
bool DownloadUrlToFile(const std::string& url, const std::string& path, const DownloadOptions& options,
                       std::string& error) {
  error.clear();
  // The old file stays until the new one is complete.
  GlobalCurlInit();
  CURL* curl = curl_easy_init();
  if (!curl) {
    error = "no internet session";
    return false;
  }
  std::string tmp;
  DownloadState st;
  st.fd = MakeTempBeside(path, tmp);
  if (st.fd < 0) {
    curl_easy_cleanup(curl);
    error = "cannot write the file";
    return false;
  }
  st.stallMs = options.stallMs;
  st.maxBytes = options.maxBytes;
  st.lastData = clk::MonotonicMs();
  // When neither source gives a positive value, no overall timeout is set and the connect and
  // stall limits remain.
  const int32_t totalMs = options.totalMs > 0 ? options.totalMs : DownloadTimeLimitS * 1000;
  const std::string agent = paths::ExecutableName();

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 65536L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are held to the same protocols, so an answer cannot lead to a file: address.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(options.maxRedirects));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 demands that the certificate carries the host's name; the peer check alone would accept a
  // valid certificate of another host.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
  if (totalMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(totalMs));
  if (options.maxBytes > 0)
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBlock);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &st);
  // Progress is called only with this at 0; without it a stalled transfer would run on until the
  // total time limit.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &st);
  // Proxies come from the usual environment variables (libcurl reads them).

  std::string multiError;
  const CURLcode rc = RunTransfer(curl, multiError);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);

  // curl counts an answer such as 404 as CURLE_OK, so the status is tested here; an empty body is
  // a failure too.
  bool ok = rc == CURLE_OK && !st.writeFailed && !st.tooLong && status < 400 && st.bytes > 0;
  if (!ok) error = multiError.empty() ? FailureText(rc, st, status, options, totalMs) : multiError;
  // fsync here and close below stand before && ok so that they also run after a failed transfer,
  // whose reason then stays in error.
  if (::fsync(st.fd) != 0 && ok) {
    ok = false;
    error = "cannot write the file";
  }
  if (::close(st.fd) != 0 && ok) {
    ok = false;
    error = "cannot write the file";
  }
  // mkstemp creates the file for its owner alone, hence the wider mode before it gets its final
  // name.
  if (ok) {
    ::chmod(tmp.c_str(), 0644);
    ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) error = "cannot write the file";
    else tf::NoteFileRead(path);  // this program's own file now
  }
  if (!ok) ::unlink(tmp.c_str());
  return ok && tf::FileExists(path);
}

// Splits at spaces and tabs outside double quotes. Quotes are dropped and may open in the middle
// of a word: a "b c" x"y z" gives a, b c and xy z. There is no escape for a quote, and an unclosed
// one runs to the end of the text.
std::vector<std::string> SplitCommandLine(const std::string& arguments) {
  std::vector<std::string> out;
  std::string cur;
  bool inArg = false, quoted = false;
  for (char c : arguments) {
    if (c == '"') {
      quoted = !quoted;
      // Marks an argument even without characters, so that "" gives an empty one.
      inArg = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inArg) out.push_back(cur);
      cur.clear();
      inArg = false;
    } else {
      cur += c;
      inArg = true;
    }
  }
  if (inArg) out.push_back(cur);
  return out;
}

sys::StartResult ExecCommand(const std::string& program, const std::string& arguments, int32_t showMode) {
  return ExecCommand(program, arguments, showMode, sys::StartOptions{});
}

sys::StartResult ExecCommand(const std::string& program, const std::string& arguments, int32_t showMode,
                             sys::StartOptions options) {
  // The program path may come between double quotes.
  std::vector<std::string> prog = SplitCommandLine(program);
  std::string exe = prog.empty() ? std::string() : prog.front();
  // A path with unquoted spaces was split above and is joined again: /opt/my app stays one
  // program.
  for (size_t i = 1; i < prog.size(); ++i) exe += " " + prog[i];
  if (exe.empty()) return {};
  options.hidden = showMode == ShowHidden;
  return sys::StartProgram(exe, SplitCommandLine(arguments), options);
}

void OpenWithShell(const std::string& target) {
  if (target.empty()) return;
  sys::OpenWithShell(target);
}

std::string SupportMailAddress = "support@zorvant.org";

// Takes Windows-1252 text and encodes its UTF-8 bytes: e acute, byte E9, becomes C3 A9 and so
// %C3%A9. The loop variable must be unsigned, as a negative char would index hex out of range.
std::string MailtoEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : cp::Win1252ToUtf8(text)) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

namespace {
// Both texts are encoded, so an & or ? in them cannot start a new field of the link.
bool OpenMail(const std::string& subject, const std::string& body) {
  return sys::OpenWithShell("mailto:" + SupportMailAddress + "?subject=" + MailtoEncode(subject) +
                            "&body=" + MailtoEncode(body));
}
}  // namespace

void MailInfoRequest() { OpenMail("info about ZORVANT", "Dear Sir,"); }

bool MailErrorReport(const std::string& report) { return OpenMail("error report ZORVANT", report); }

void DelayMs(int32_t n) { ewait::DelayMs(n); }

std::string GetWindowsFolder() { return std::string(); }

// A replacement must behave like link(), with 0 for success and the cause in errno, because
// CopyFileChecked recognises an existing target by EEXIST.
int (*CopyHardLink)(const char* from, const char* to) = ::link;

namespace {
// Copies what is left to read of in into out; false on a read or write error.
bool CopyBytes(int in, int out) {
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(out, buf.data(), static_cast<size_t>(n))) return false;
  }
}

// Copies the file from into a new file to that must not exist yet; a file
// left half-written is removed.
bool CopyToNewFile(const std::string& from, const std::string& to, mode_t mode) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // O_EXCL fails when the name is taken, and that branch returns without unlink, so a file that
  // was already there is not removed.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = CopyBytes(in, out);
  if (ok && ::fsync(out) != 0) ok = false;
  if (::close(out) != 0) ok = false;
  ::close(in);
  if (!ok) ::unlink(to.c_str());
  return ok;
}
}  // namespace

// Copies to a temporary file beside target, with the permission bits of the source, and then gives
// the copy the target's name. Only regular files are accepted. The existence test at the start
// merely saves the work of copying; the step that creates the name decides, as another process may
// create target meanwhile. The final unlink finds nothing after a rename, and after a link the
// data lives on under target.
bool CopyFileChecked(const std::string& source, const std::string& target, bool overwrite, bool tellFailure) {
  bool ok = false;
  std::string tmp;
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat sst {};
  if (in >= 0 && ::fstat(in, &sst) == 0 && S_ISREG(sst.st_mode) && (overwrite || !tf::FileExists(target))) {
    int out = MakeTempBeside(target, tmp);
    if (out >= 0) {
      ok = CopyBytes(in, out);
      if (ok && ::fchmod(out, sst.st_mode & 0777) != 0) ok = false;
      if (ok && ::fsync(out) != 0) ok = false;
      if (::close(out) != 0) ok = false;
      if (ok) {
        // Without overwrite, link() refuses an existing target atomically;
        // where the file system has no hard links an exclusive create does.
        if (overwrite) {
          ok = ::rename(tmp.c_str(), target.c_str()) == 0;
        } else if (CopyHardLink(tmp.c_str(), target.c_str()) != 0) {
          ok = errno != EEXIST && CopyToNewFile(tmp, target, sst.st_mode & 0777);
        }
      }
      ::unlink(tmp.c_str());
    }
  }
  if (in >= 0) ::close(in);
  if (ok) tf::NoteFileRead(target);  // this program's own file now
  if (!ok && tellFailure) prompt::Info("File copy failed, check the database first!");
  return ok;
}

std::string FileSizeText(const std::string& path, bool bytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "0";
  if (bytes) return num::FormatInt(static_cast<int64_t>(st.st_size));
  return num::FormatGeneral(static_cast<double>(st.st_size) / 1048576.0, 4);
}

std::string RelativeFileName(const std::string& folder, const std::string& path) {
  // The character after the folder must be a slash: /a/b with /a/b/c/d.txt gives c/d.txt, while
  // /a/bc/d.txt falls through to the bare file name.
  if (!folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0) {
    if (folder.back() == '/') return path.substr(folder.size());
    if (path[folder.size()] == '/') return path.substr(folder.size() + 1);
  }
  return paths::ExtractFileName(path);
}

bool ParseVersionText(const std::string& text, VersionRec& v) {
  v.Major = v.Minor = v.Release = v.Build = 0;
  size_t p = text.find(" v");
  if (p == std::string::npos) return false;
  v.Title = text.substr(0, p);
  v.VersionText = text.substr(p + 2);
  int32_t* parts[4] = {&v.Major, &v.Minor, &v.Release, &v.Build};
  std::string rest = v.VersionText;
  for (int i = 0; i < 3; ++i) {
    size_t dot = rest.find('.');
    if (dot == std::string::npos) {
      *parts[i] = TextToInt(rest);
      return false;
    }
    *parts[i] = TextToInt(rest.substr(0, dot));
    rest.erase(0, dot + 1);
  }
  if (rest.find('.') != std::string::npos) return false;
  v.Build = TextToInt(rest);
  return true;
}

// The first differing part decides, compared as a number, so 1.9 is older than 1.10; equal
// versions give false.
bool IsOlderVersion(const VersionRec& a, const VersionRec& b) {
  if (a.Major != b.Major) return a.Major < b.Major;
  if (a.Minor != b.Minor) return a.Minor < b.Minor;
  if (a.Release != b.Release) return a.Release < b.Release;
  return a.Build < b.Build;
}

// Decodes into a local bitmap so that a failure leaves the caller's one unchanged. folder and
// fileName are simply joined, so folder must end in a slash or be empty.
bool LoadJpegBitmap(Bitmap& bitmap, const std::string& folder, const std::string& fileName, bool reduce) {
  if (fileName.empty()) return false;
  std::string data;
  if (!tf::ReadWholeFile(folder + fileName, data, kMaxJpegFileBytes)) return false;
  Bitmap b;
  std::string why;
  const bool ok = DecodeJpeg(
      data,
      [&b](int32_t w, int32_t h, size_t& pitch) {
        b.SetSize(w, h);
        pitch = static_cast<size_t>(w) * 3;
        return b.Rgb.data();
      },
      why, reduce);
  if (ok) bitmap = std::move(b);
  return ok;
}

bool LoadJpegBitmap(Bitmap& bitmap, const std::string& folder, const std::string& fileName, int32_t& height,
                    int32_t& width) {
  if (!LoadJpegBitmap(bitmap, folder, fileName)) return false;
  height = bitmap.Height;
  width = bitmap.Width;
  return true;
}

bool SaveJpegBitmap(const Bitmap& bitmap, const std::string& folder, const std::string& fileName, int32_t quality) {
  if (!folder.empty() && !paths::ForceDirectories(folder)) return false;
  std::string data;
  // The image is encoded in memory first, so a refused bitmap does not touch the file.
  if (!EncodeJpeg(bitmap, quality, data)) return false;
  return tf::SaveFileAtomic(folder + fileName, data);
}

// Scales source to the size target already has, blending four neighbouring pixels in 16.16 fixed
// point. Target is cleared first, so it must be another bitmap than source, and it stays black
// when source is empty or too short.
void ResampleBitmap(const Bitmap& source, Bitmap& target) {
  const int32_t tw = target.Width, th = target.Height;
  target.SetSize(tw, th);
  const int32_t sw = source.Width, sh = source.Height;
  if (target.Empty() || source.Empty() || source.Rgb.size() < static_cast<size_t>(sw) * sh * 3) return;
  if (sw == tw && sh == th) {
    target.Rgb.assign(source.Rgb.begin(), source.Rgb.begin() + static_cast<ptrdiff_t>(target.Rgb.size()));
    return;
  }
  // Source step per target pixel, times 65536: 5 columns onto 2 give 4 * 65536 / 2 = 131072, so
  // columns 0 and 2 are read.
  const int64_t xstep = std::llround(static_cast<double>(sw - 1) * 65536.0 / tw);
  const int64_t ystep = std::llround(static_cast<double>(sh - 1) * 65536.0 / th);
  auto px = [&](int32_t c, int32_t r) { return &source.Rgb[(static_cast<size_t>(r) * sw + c) * 3]; };
  for (int32_t y = 0; y < th; ++y) {
    const int64_t sy = y * ystep;
    int32_t r = static_cast<int32_t>(sy >> 16);
    if (r > sh - 1) r = sh - 1;
    // At the last row the neighbour is the row itself, so nothing beyond the image is read.
    const int32_t r2 = r + 1 < sh ? r + 1 : r;
    const uint64_t fy = static_cast<uint64_t>(sy & 0xFFFF);
    for (int32_t x = 0; x < tw; ++x) {
      const int64_t sx = x * xstep;
      int32_t c = static_cast<int32_t>(sx >> 16);
      if (c > sw - 1) c = sw - 1;
      const int32_t c2 = c + 1 < sw ? c + 1 : c;
      const uint64_t fx = static_cast<uint64_t>(sx & 0xFFFF);
      // The weights add up to at most 65536. Halfway between 100 and 201 with fy 0, w00 and w10
      // are 32768 each and give 150. The products reach 65536 * 65536, which needs 64 bits.
      const uint64_t w00 = ((65536 - fx) * (65536 - fy)) >> 16;
      const uint64_t w10 = (fx * (65536 - fy)) >> 16;
      const uint64_t w01 = ((65536 - fx) * fy) >> 16;
      const uint64_t w11 = (fx * fy) >> 16;
      const uint8_t *p00 = px(c, r), *p10 = px(c2, r), *p01 = px(c, r2), *p11 = px(c2, r2);
      uint8_t* d = &target.Rgb[(static_cast<size_t>(y) * tw + x) * 3];
      for (int k = 0; k < 3; ++k) {
        uint64_t v = (p00[k] * w00 + p10[k] * w10 + p01[k] * w01 + p11[k] * w11) >> 16;
        d[k] = static_cast<uint8_t>(v > 255 ? 255 : v);
      }
    }
  }
}

// The longer side becomes size and the other keeps the ratio: 4000 x 3000 at 200 gives 200 x 150.
// Only the file name part of name is used, so the copy lands in the folder of path.
bool MakeJpegThumbnail(const std::string& path, const std::string& name, int32_t size) {
  if (size < 1 || !tf::FileExists(path)) return false;
  const std::string ext = Upper(paths::ExtractFileExt(path));
  if (ext != ".JPG" && ext != ".JPEG") return false;
  const std::string folder = paths::ExtractFilePath(path);
  const std::string target = folder + paths::ExtractFileName(name);
  if (paths::ExtractFileName(name).empty()) return false;
  std::error_code ec;
  // equivalent also finds the same file behind a link or another spelling, where saving would
  // replace the original. With ec it reports an error as false instead of throwing.
  if (target == path || (tf::FileExists(target) && std::filesystem::equivalent(target, path, ec))) return false;
  Bitmap src;
  // A panorama beyond the pixel bound gives its small copy from a reduced decode.
  if (!LoadJpegBitmap(src, "", path, true)) return false;
  Bitmap thumb;
  int32_t w, h;
  if (src.Width < src.Height) {
    h = size;
    w = RoundEven(static_cast<double>(size) / src.Height * src.Width);
  } else {
    w = size;
    h = RoundEven(static_cast<double>(size) / src.Width * src.Height);
  }
  // The short side of a very long image can round to 0: 20000 x 10 at 100 gives 0.05, raised to 1.
  thumb.SetSize(w < 1 ? 1 : w, h < 1 ? 1 : h);
  ResampleBitmap(src, thumb);
  return SaveJpegBitmap(thumb, folder, paths::ExtractFileName(name), 75);
}

// Each byte is XORed with a running value and written as two hex digits, so
// the stored text is plain ASCII without separators of the INI format.
std::string ScramblePassword(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // k depends on the plain bytes before it: A (41) with A7 gives E6, and the next k is A7 * 5 + 3B
  // + 41, cut to 8 bits, BF. UnscramblePassword must use the same start and step, or stored texts
  // cannot be read back.
  uint8_t k = 0xA7;
  for (unsigned char c : text) {
    uint8_t b = static_cast<uint8_t>(c ^ k);
    out += hex[b >> 4];
    out += hex[b & 15];
    k = static_cast<uint8_t>(k * 5 + 0x3B + c);
  }
  return out;
}

std::string UnscramblePassword(const std::string& text) {
  auto val = [](char h) -> int {
    if (h >= '0' && h <= '9') return h - '0';
    if (h >= 'A' && h <= 'F') return h - 'A' + 10;
    if (h >= 'a' && h <= 'f') return h - 'a' + 10;
    return -1;
  };
  // An odd length or a character that is not a hex digit gives an empty text, never a partly
  // decoded one.
  if (text.size() % 2 != 0) return std::string();
  std::string out;
  uint8_t k = 0xA7;
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = val(text[i]), lo = val(text[i + 1]);
    if (hi < 0 || lo < 0) return std::string();
    auto c = static_cast<uint8_t>((hi * 16 + lo) ^ k);
    out += static_cast<char>(c);
    // Uses the decoded byte, as ScramblePassword used the plain one, so the text can only be read
    // from its front.
    k = static_cast<uint8_t>(k * 5 + 0x3B + c);
  }
  return out;
}

// Routines that touch the operating system: downloads, program starts,
// shell open and mail, waits, file copies, file sizes and names, version
// texts, JPEG pictures and the protection of stored credentials.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "System.h"

// A program version as "Title vMajor.Minor.Release.Build".
struct VersionRec {
  std::string Title;
  std::string VersionText;
  int32_t Major = 0;
  int32_t Minor = 0;
  int32_t Release = 0;
  int32_t Build = 0;
};

// A 24-bit picture: Width * Height pixels, three bytes R, G, B each, rows
// from the top.
struct Bitmap {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Rgb;
  // Sets the size and fills with black.
  void SetSize(int32_t width, int32_t height);
  bool Empty() const { return Width <= 0 || Height <= 0; }
};

// The overall time limit of every transfer in seconds (setting
// "DownloadLimit"); DownloadOptions take it when they give none.
extern int32_t DownloadTimeLimitS;
constexpr int32_t DefaultDownloadTimeLimitS = 120;

// Limits of a download; the defaults are those of the program.
struct DownloadOptions {
  int32_t connectTimeoutMs = 15000;  // no answer to the connect
  int32_t stallMs = 30000;           // no data for this long ends the download
  int32_t totalMs = 0;               // the whole transfer; 0 = DownloadTimeLimitS
  int32_t maxRedirects = 10;
  uint64_t maxBytes = 0;  // a longer body ends the download; 0 = no limit
};

// Downloads url into path through a temporary file beside it, renamed over
// path when complete. The body is saved only when the server answered with a
// status below 400 and at least one byte arrived and the body stayed within
// options.maxBytes; otherwise the result is false and path is as it was (an
// old file kept, none made). The transfer runs while the event loop keeps
// running (ewait::ProcessEvents), so handlers may run meanwhile.
bool DownloadUrlToFile(const std::string& url, const std::string& path, const DownloadOptions& options = {});
// The same; a failure gives the reason in error ("host not found", "no
// answer", "HTTP status 404", ...), a success leaves it empty.
bool DownloadUrlToFile(const std::string& url, const std::string& path, const DownloadOptions& options,
                       std::string& error);

// The multi interface's perform step of every download (curl_multi_perform);
// tests replace it to stand for one that fails.
extern int (*DownloadMultiPerform)(void* multi, int* running);

// Splits a command line into arguments: blanks separate, double quotes group
// (and are removed); nothing else is special.
std::vector<std::string> SplitCommandLine(const std::string& arguments);

// Show modes of ExecCommand.
enum ShowMode : int32_t { ShowHidden = 0, ShowNormal = 1 };

// Starts program with the arguments of the command line text (never through
// a shell). A hidden start runs our own Qt programs offscreen. The result
// tells the caller whether it started (callers may ignore it).
sys::StartResult ExecCommand(const std::string& program, const std::string& arguments, int32_t showMode);
// The same with waiting: options.wait and options.timeoutMs end the child at
// the limit.
sys::StartResult ExecCommand(const std::string& program, const std::string& arguments, int32_t showMode,
                             sys::StartOptions options);

// Opens a file, folder or URL with the desktop; nothing for an empty text.
void OpenWithShell(const std::string& target);

// The support address that the mail routines write to.
extern std::string SupportMailAddress;
// Percent-encoding of a Windows-1252 text for a mailto: URI (as UTF-8).
std::string MailtoEncode(const std::string& text);
void MailInfoRequest();
bool MailErrorReport(const std::string& report);  // false when no mail program opened

// Waits n ms with the event loop running.
void DelayMs(int32_t n);

// There is no Windows folder: always empty.
std::string GetWindowsFolder();

// Copies source to target (replacing an existing target when overwrite is
// set) through a temporary file; on failure shows "File copy failed, check
// the database first!" (unless tellFailure is off) and returns false.
// Without overwrite the target is made by a hard link (an existing one is
// refused atomically), or on file systems without hard links (FAT, exFAT) by
// an exclusive create.
bool CopyFileChecked(const std::string& source, const std::string& target, bool overwrite = true,
                     bool tellFailure = true);
// The hard link call of CopyFileChecked; tests replace it to stand for a
// file system without hard links.
extern int (*CopyHardLink)(const char* from, const char* to);

// "0" for a missing file; the size in bytes, or in MB with 4 digits.
std::string FileSizeText(const std::string& path, bool bytes);

// path relative to folder when it lies inside it (at a separator), else the
// bare file name.
std::string RelativeFileName(const std::string& folder, const std::string& path);

// The base a record keeps for a media path (MediaBaseName).
std::string StripMediaExtension(const std::string& path);

// "Title vA.B.C.D"; true when complete.
bool ParseVersionText(const std::string& text, VersionRec& version);
// True when a is older than b.
bool IsOlderVersion(const VersionRec& a, const VersionRec& b);

// The one bound of every picture the program reads, whatever its format or
// name: both sides above 0 and at most 80 megapixels. A decoder may allocate
// at most that many pixels at 4 bytes a pixel.
constexpr uint64_t kMaxPixels = 80ull << 20;
constexpr uint64_t kMaxPictureBytes = kMaxPixels * 4;
// Largest JPEG file read.
constexpr uint64_t kMaxJpegFileBytes = 256ull << 20;
bool ImagePixelsAreBounded(int64_t width, int64_t height);
// Why a picture beyond the bound is refused.
inline constexpr const char* kImageTooLarge = "image larger than 80 megapixels";

// Gives the rows of a picture of the given size (pitch set to the bytes from
// one row to the next, at least 3 x width), or null when there is no memory.
using JpegRows = std::function<uint8_t*(int32_t width, int32_t height, size_t& pitch)>;
// The one JPEG decoder: the bytes of a whole file as RGB rows into what
// rows() gives. False with why on any error, a truncated or damaged file and
// a size beyond the bound included; a refused size allocates nothing. With
// reduce, a picture beyond the bound is decoded at the largest of the
// decoder's scales (1/2, 1/4, 1/8 ...) that brings it within. CMYK and YCCK
// pictures are shown as RGB.
bool DecodeJpeg(const std::string& data, const JpegRows& rows, std::string& why, bool reduce = false);

// Decodes the JPEG at folder + fileName (joined as they are); false on any
// error, a truncated file included.
// With reduce, a picture beyond the pixel bound comes reduced (DecodeJpeg).
bool LoadJpegBitmap(Bitmap& bitmap, const std::string& folder, const std::string& fileName, bool reduce = false);
bool LoadJpegBitmap(Bitmap& bitmap, const std::string& folder, const std::string& fileName, int32_t& height,
                    int32_t& width);
// Creates the folder when missing and writes the JPEG (atomic save); false on
// an encoding or write error.
bool SaveJpegBitmap(const Bitmap& bitmap, const std::string& folder, const std::string& fileName, int32_t quality);
// Fills target (its size given) with source scaled bilinearly.
void ResampleBitmap(const Bitmap& source, Bitmap& target);
// Writes a copy of the JPEG at path scaled to a longer side of size pixels,
// quality 75, into the source's folder under the file name part of name.
// True when written. Never writes over the source.
bool MakeJpegThumbnail(const std::string& path, const std::string& name, int32_t size);

// Reversible, keyless protection of a stored password or key.
std::string ScramblePassword(const std::string& text);
std::string UnscramblePassword(const std::string& text);

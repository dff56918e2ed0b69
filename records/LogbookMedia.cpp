/*
 * Places photographs and videos in a folder per year and month and sends them to a server through
 * a script run by a child process. A copy is compared with a file already bearing the name before
 * a numbered name is tried, so an identical file is reused. An upload flag and a count of open
 * operations are shared file-wide and together tell the windows whether work is in progress.
 */
#include "records/LogbookMedia.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/Datalib.h"
#include "core/EventWait.h"
#include "core/Filelib.h"
#include "core/MediaName.h"
#include "core/MediaUpload.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/TextFile.h"
#include "core/UserPrompt.h"

namespace {

// Held during the wait in UploadMediaFile, which runs the event loop; a second upload started
// meanwhile returns false at once.
bool g_uploadRunning = false;
// A count, so nested MediaOperation objects keep the state until the last one ends.
int g_operations = 0;

std::string Two(int v) { return (v < 10 ? "0" : "") + num::FormatInt(v); }

std::string YearMonth(TDateTime day) {
  int y = 0, m = 0, d = 0;
  dt::DecodeDate(day, y, m, d);
  std::string year = num::FormatInt(y);
  while (year.size() < 4) year = "0" + year;
  return year + "/" + Two(m);
}

bool SameContent(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0 || !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode))
    return false;
  // One file reached by two paths is equal without reading it.
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
  if (sa.st_size != sb.st_size) return false;
  const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
  const int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
  bool same = fa >= 0 && fb >= 0;
  char ba[65536], bb[65536];
  while (same) {
    const ssize_t na = ::read(fa, ba, sizeof ba);
    // The second read asks for exactly what the first one gave, so the blocks line up.
    const ssize_t nb = na > 0 ? ::read(fb, bb, static_cast<size_t>(na)) : 0;
    if (na < 0 || nb != na) {
      same = na == 0 && nb == 0;
      break;
    }
    if (na == 0) break;
    same = std::memcmp(ba, bb, static_cast<size_t>(na)) == 0;
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return same;
}

}  // namespace

std::string MediaFolder(TDateTime day) { return paths::WithSlash(WorkingDir) + YearMonth(day) + "/"; }

std::string RemoteMediaFolder(TDateTime day) { return YearMonth(day); }

// The closing slash keeps "2024/031/x" out of "2024/03". Only text is compared: links and ".." are
// not resolved.
bool IsInFolder(const std::string& path, const std::string& folder) {
  const std::string dir = paths::WithSlash(folder);
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0;
}

bool NeedsMediaCopy(const std::string& file, const std::string& folder) {
  const std::string base = CutAtLastDot(file);
  return !IsInFolder(file, folder) || HoldableMediaBase(base) != base;
}

// With "boat.jpg" taken by another picture, "boat-1.jpg" is tried next, and so on up to
// "boat-9999.jpg".
std::string CopyIntoMediaFolder(const std::string& source, const std::string& folder, const std::string& ext,
                                bool* made) {
  if (made) *made = false;
  const std::string dir = paths::WithSlash(folder);
  if (!paths::ForceDirectories(dir)) return "";
  const std::string base = HoldableMediaBase(CutAtLastDot(source));
  for (int n = 0; n < 10000; ++n) {
    const std::string candidate = base + (n == 0 ? "" : "-" + num::FormatInt(n));
    const std::string target = dir + candidate + ext;
    const std::string found = FindMediaFile(dir, candidate + ext);
    if (!found.empty()) {
      if (SameContent(source, found)) return found;
    } else if (MediaBaseFree(dir, candidate, ext)) {
      if (CopyFileChecked(source, target, false)) {
        if (made) *made = true;
        return target;
      }
      if (!tf::FileExists(target)) return "";  // a failure, not a race for the name
    }
  }
  return "";
}

std::string EnsureSmallCopy(const std::string& photo) {
  std::string small = SmallCopyOf(photo);
  if (!small.empty()) return small;
  const std::string name = SmallCopyName(photo);
  if (!MakeJpegThumbnail(photo, name, 1024)) return "";
  return paths::WithSlash(paths::ExtractFilePath(photo)) + name;
}

bool UploadMediaFile(const std::string& file, const std::string& remoteFolder) {
  if (g_uploadRunning) return false;
  if (!WriteSftpScript(file, remoteFolder)) return false;
  // The script is already written here and stays on disk when no upload is set up.
  if (!SftpSettings.available) return true;
  g_uploadRunning = true;
  bool ok = false;
  std::unique_ptr<sys::ChildProcess> runner = RunSftpScript();
  std::string failure;
  if (!runner) {
    failure = "the program " + SftpSettings.programdir + SftpSettings.progname + " did not start";
  } else if (!ewait::WaitUntil([&] { return runner->Finished(); }, kSftpRunnerLimitMs + 60 * 1000)) {
    runner->KillGroup();
    failure = "no end within the time limit";
  } else if (runner->ExitCode() != 0) {
    failure = runner->ErrorTail();
  } else {
    ok = true;
  }
  // The runner has ended: its script can go.
  if (SftpSettings.rmscript == "yes" && tf::FileExists(SftpSettings.scriptfile))
    tf::DeleteFile(SftpSettings.scriptfile);
  // Cleared before the message, so an open message does not count as a running upload.
  g_uploadRunning = false;
  if (!ok) prompt::Error("sftp upload of " + file + " failed\r" + failure);
  return ok;
}

MediaOperation::MediaOperation() { ++g_operations; }
MediaOperation::~MediaOperation() { --g_operations; }

bool MediaOperationRunning() { return g_operations > 0 || g_uploadRunning; }

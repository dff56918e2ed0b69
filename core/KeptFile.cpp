/*
 * Copies files beside themselves before a save replaces them, and gathers what could not be saved
 * into error boxes. KeepFileAsRead and KeepFoundFile both go through CopyBeside, which tries one
 * name after another; a copy made leads to a warning, a failed one to SaveReport::Refused and a
 * false result. Refused adds to the innermost SaveReport open on the thread, which openReport
 * points to. Reports nest: each one passes its text outwards when it ends.
 */
#include "KeptFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

#include "NumText.h"
#include "Paths.h"
#include "TextFile.h"
#include "UserPrompt.h"

namespace {

// The first name has no number: for "a.ini", n = 1 gives "a.ini.bak" and n = 2 gives "a.ini.bak2".
std::string Candidate(const std::string& path, int n) {
  return path + ".bak" + (n > 1 ? num::FormatInt(n) : std::string());
}

// Writes content to a new file at name; false when name exists or a write fails.
bool WriteNewFile(const std::string& name, const std::string& content, mode_t mode, bool& existed) {
  existed = false;
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    // Told apart from other failures, because only a taken name makes the caller try the next one.
    existed = errno == EEXIST;
    return false;
  }
  bool ok = true;
  const char* p = content.data();
  size_t left = content.size();
  while (ok && left > 0) {
    const ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      // An interrupted write is tried again from the same place, since p and left have not moved.
      if (errno != EINTR) ok = false;
      continue;
    }
    p += w;
    left -= static_cast<size_t>(w);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  // A partial copy is removed, so that it neither passes for a whole one nor takes up the name.
  if (!ok) ::unlink(name.c_str());
  return ok;
}

// Copies the regular file source beside itself under the first free ".bak" name.
bool CopyBeside(const std::string& source, std::string& kept) {
  struct stat st {};
  std::string content;
  if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !tf::ReadFileUnnoted(source, content)) return false;
  // O_EXCL: an older copy is never written over, also when one appears meanwhile.
  for (int n = 1; n < 10000; ++n) {
    kept = Candidate(source, n);
    bool existed = false;
    // The copy asks for the source's permission bits, so a file of mode 0600 does not become
    // readable to others through its copy.
    if (WriteNewFile(kept, content, st.st_mode & 0777, existed)) return true;
    if (!existed) break;
  }
  return false;
}

}  // namespace

bool KeepFileAsRead(const std::string& path, bool& lostRecords) {
  if (!lostRecords) return true;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    lostRecords = false;  // nothing left to keep
    return true;
  }
  std::string target, kept;
  if (!tf::StandsAsNoted(path, target)) {
    lostRecords = false;  // another file is there: the save keeps it as found
    return true;
  }
  const std::string name = paths::ExtractFileName(path);
  if (CopyBeside(target, kept)) {
    lostRecords = false;
    prompt::Warning(name + " lost records when it was read. \rThe file as read is kept as \r" + kept);
    return true;
  }
  SaveReport::Refused(name + " lost records when it was read and cannot be kept as read: \rit is not written over !",
                      path);
  return false;
}

bool KeepFoundFile(const std::string& path, const std::string& target) {
  const std::string name = paths::ExtractFileName(path);
  std::string kept;
  if (CopyBeside(target, kept)) {
    prompt::Warning(name + " on disk is not the file that was read or last saved here. \rThe file found is kept as \r" +
                    kept);
    return true;
  }
  SaveReport::Refused(name + " on disk is not the file that was read or last saved here, and it cannot be kept: " +
                          "\rit is not written over !",
                      path);
  return false;
}

void KeepNothing(const std::string& path, const std::string& target) {
  SaveReport::Refused(paths::ExtractFileName(path) + " leads to \r" + target +
                          "\rwhich is a device or a pipe, not a file: it is not written !",
                      path);
}

void TellLinkReplaced(const std::string& path) {
  static std::mutex lock;
  static std::set<std::string> told;
  {
    const std::lock_guard<std::mutex> guard(lock);
    // The lock covers only the set and is released before the box opens, so an open box does not
    // hold up other threads.
    if (!told.insert(path).second) return;
  }
  prompt::Warning(paths::ExtractFileName(path) + " was a link of another user in a shared folder. \rThe saved file " +
                  "replaces the link; the file it led to is not written.");
}

bool WriteExportFile(const std::string& path, const std::string& content) {
  // Has to come before the save, which would otherwise keep the file it finds there.
  tf::MayReplace(path);
  if (tf::SaveFileAtomic(path, content)) return true;
  TellExportError(path);
  return false;
}

void TellExportError(const std::string& path) {
  SaveReport::NotWritten("Error writing " + path + " to disk !\rNothing is exported.", path);
}

namespace {
thread_local SaveReport* openReport = nullptr;
}  // namespace

SaveReport::SaveReport() : outer_(openReport) { openReport = this; }

SaveReport::~SaveReport() {
  // Reports must end in the reverse order of their start, as objects of nested scopes do, or
  // openReport would point to a report that is gone.
  openReport = outer_;
  if (text_.empty()) return;
  if (!outer_) {
    prompt::Error(text_);
    return;
  }
  outer_->text_ += (outer_->text_.empty() ? "" : "\r") + text_;
  // With the names passed on too, a later refusal of the same file in the outer report is not told
  // again.
  outer_->files_.insert(files_.begin(), files_.end());
}

void SaveReport::NotWritten(const std::string& words, const std::string& file) {
  if (!tf::LastSaveTold()) Refused(words, file);
}

void SaveReport::Refused(const std::string& words, const std::string& file) {
  const std::string told = words.find(file) == std::string::npos ? words + "\r" + file : words;
  if (!openReport) {
    prompt::Error(told);
    return;
  }
  // The first words given for a file stand; later ones are dropped.
  if (!openReport->files_.insert(file).second) return;
  std::string& text = openReport->text_;
  text += (text.empty() ? "" : "\r") + told;
}

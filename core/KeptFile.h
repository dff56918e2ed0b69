// The copies and boxes of the save unit (TextFile.h), which keeps what a
// save would otherwise lose: a file whose load lost records is kept as read
// before the first write over it; a file found at a name that is not the one
// this program read or last wrote there is kept as found; a name that leads
// to a device or a pipe is refused; another user's link that a save replaces
// instead of following is told. Copies go beside the file they copy (the
// target of a followed link), under a name that no file has yet, and the
// user is told where. The export writer replaces what the user chose to.
#pragma once

#include <set>
#include <string>

// The copy is "<file>.bak", or "<file>.bak2", "<file>.bak3" ... when that
// exists.

// True when a write over path may go on. lostRecords is the store's flag:
// when it is set and the file read still stands at path, it is copied beside
// itself, the user is told, and the flag is cleared (another file there now is
// kept as found by the save, once). When the copy cannot be made the write
// is refused with a message and false returned (the flag stays).
bool KeepFileAsRead(const std::string& path, bool& lostRecords);
// The file at target, where a save of path leads, is not the one this
// program read or last wrote there: it is copied beside target and the user
// is told. False, after a message, when the copy cannot be made.
bool KeepFoundFile(const std::string& path, const std::string& target);
// A save of path leads to target, which is not a file (a device, a pipe):
// the user is told that it is not written.
void KeepNothing(const std::string& path, const std::string& target);
// A save of path replaced another user's link there instead of following it:
// told once for each name.
void TellLinkReplaced(const std::string& path);
// Writes an export to a file the user chose and agreed to replace: what
// stands there now is replaced as asked, not kept as found. On a failure the
// old file stays, the error box says so and false is returned.
bool WriteExportFile(const std::string& path, const std::string& content);
// The error box of an export that could not be written to path, unless the
// save unit has told the cause already.
void TellExportError(const std::string& path);

// Gathers the files that the saves of one command could not write and tells
// them in one error box when the outermost report ends; without a report a
// failure is told at once.
class SaveReport {
 public:
  SaveReport();
  ~SaveReport();
  SaveReport(const SaveReport&) = delete;
  SaveReport& operator=(const SaveReport&) = delete;
  // The last save of file failed: its words, followed by the file's name
  // unless they name it; nothing when the save unit has told the cause.
  static void NotWritten(const std::string& words, const std::string& file);
  // The save unit's words of why it does not write file; a file is told once
  // in a report.
  static void Refused(const std::string& words, const std::string& file);

 private:
  SaveReport* outer_;
  std::string text_;
  std::set<std::string> files_;
};

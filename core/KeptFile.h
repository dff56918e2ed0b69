// A store's file whose load lost records (a damaged or hand-edited file) is
// never written over silently: before the first write over it the file as
// read is kept beside it, under a name that no file has yet, and the user is
// told where.
#pragma once

#include <string>

// The copy is "<path>.bak", or "<path>.bak2", "<path>.bak3" ... when that
// exists.

// True when a write over path may go on. lostRecords is the store's flag:
// when it is set and path exists, path is copied beside it, the user is
// told, and the flag is cleared. When the copy cannot be made the write is
// refused with a message and false returned (the flag stays).
bool KeepFileAsRead(const std::string& path, bool& lostRecords);
// The file at target, where a save of path leads, is not the one this
// program read or last wrote there: it is copied beside path and the user is
// told. False, after a message, when the copy cannot be made.
bool KeepFoundFile(const std::string& path, const std::string& target);
// A save of path leads to target, which is not a file (a device, a pipe):
// the user is told that it is not written.
void KeepNothing(const std::string& path, const std::string& target);
// Writes an export to a file the user chose and agreed to replace: what
// stands there now is replaced as asked, not kept as found. On a failure the
// old file stays, the error box says so and false is returned.
bool WriteExportFile(const std::string& path, const std::string& content);
// The error box of an export that could not be written to path.
void TellExportError(const std::string& path);

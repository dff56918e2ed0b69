// A store's file whose load lost records (a damaged or hand-edited file) is
// never written over silently: before the first write over it the file as
// read is kept beside it, under a name that no file has yet, and the user is
// told where.
#pragma once

#include <string>

// True when a write over path may go on. lostRecords is the store's flag:
// when it is set and path exists, path is copied to KeptFileName(path), the
// user is told, and the flag is cleared. When the copy cannot be made the
// write is refused with a message and false returned (the flag stays).
bool KeepFileAsRead(const std::string& path, bool& lostRecords);
// "<path>.bak", or "<path>.bak2", "<path>.bak3" ... when that exists.
std::string KeptFileName(const std::string& path);

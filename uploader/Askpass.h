// The password hand-over between the runner and the copy of itself that ssh
// starts as its askpass program: a Unix socket in the runner's private
// folder, answered once, and only to a peer of the runner's own user.
#pragma once

#include <string>

namespace sftprun {

// A listening socket at path (mode 0600, close-on-exec, non-blocking); -1 on failure.
int AskpassListen(const std::string& path);

// Takes one waiting connection, if any: a peer of our own user gets the
// password when none has had it yet (served then becomes true); every other
// peer gets nothing. True when a connection was taken.
bool AskpassServe(int listenFd, const std::string& password, bool& served);

// The askpass side: the password from the socket at path; false when none came.
bool AskpassFetch(const std::string& path, std::string& password);

}  // namespace sftprun

/*
 * Passes a password between two processes of one user over a Unix socket. One side opens it with
 * AskpassListen and calls AskpassServe as connections come in, keeping the served flag from call
 * to call; the other calls AskpassFetch. The password has no length or terminator: the closing of
 * the connection marks its end.
 */
#include "Askpass.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace sftprun {
namespace {

bool Address(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The path must be shorter than sun_path, so that the zeroed rest ends it with a NUL.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

}  // namespace

int AskpassListen(const std::string& path) {
  sockaddr_un addr;
  if (!Address(path, addr)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // bind creates the socket file with mode 0600 from the start; chmod alone would leave it wider
  // for a moment.
  const mode_t old = ::umask(0177);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(old);
  if (!bound || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool AskpassServe(int listenFd, const std::string& password, bool& served) {
  const int conn = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (conn < 0) return false;
  ucred cred{};
  socklen_t len = sizeof cred;
  const bool ownUser =
      ::getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred && cred.uid == ::geteuid();
  if (ownUser && !served) {
    // Set before sending, so a send that breaks off also uses up the single answer.
    served = true;
    size_t done = 0;
    while (done < password.size()) {
      const ssize_t n = ::send(conn, password.data() + done, password.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  ::close(conn);
  // A refused peer counts too, so the caller can loop until nobody waits.
  return true;
}

bool AskpassFetch(const std::string& path, std::string& password) {
  password.clear();
  sockaddr_un addr;
  if (!Address(path, addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return false;
  }
  char buf[512];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, 30000);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    password.append(buf, static_cast<size_t>(n));
    if (password.size() > 1024) break;
  }
  ::close(fd);
  return !password.empty() && password.size() <= 1024;
}

}  // namespace sftprun

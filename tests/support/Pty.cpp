/*
 * Opens a pseudo-terminal pair and moves bytes through the master end. The master is non-blocking,
 * so Write() and Read() use poll() to wait. If the pair can't be set up, master_ stays -1 and both
 * do nothing.
 */
#include "Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

Pty::Pty() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return;
  char name[128];
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
    ::close(master_);
    master_ = -1;
    return;
  }
  slavePath_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ >= 0) {
    termios t{};
    if (::tcgetattr(slave_, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(slave_, TCSANOW, &t);
    }
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Pty::~Pty() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

bool Pty::Write(const std::string& bytes) {
  size_t done = 0;
  // Counts waits over the whole call, not since the last progress: about 2000 polls of 5 ms, so
  // some 10 seconds before giving up.
  int spins = 0;
  while (done < bytes.size() && master_ >= 0) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR) && ++spins < 2000) {
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 5);
    } else {
      return false;
    }
  }
  return done == bytes.size();
}

std::string Pty::Read(int timeoutMs) {
  std::string out;
  if (master_ < 0) return out;
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return out;
  char buf[4096];
  // Drains what has arrived; the non-blocking read ends the loop once nothing is left.
  for (;;) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

void Pty::Hangup() {
  if (master_ >= 0) ::close(master_);
  // Keeps the destructor from closing the descriptor twice.
  master_ = -1;
}

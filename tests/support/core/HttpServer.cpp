/*
 * Runs the loopback peers of the download tests: a python3 child serving a folder, a socket that
 * listens without accepting, a thread streaming an endless body, and a port number with no
 * listener behind it. The in-process ones bind through BindLoopback and learn their port through
 * BoundPort; the child's port is parsed from its log. A port of 0 marks a server that did not come
 * up, so check it before using Url.
 */
#include "HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace {
int BoundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

int BindLoopback() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free one, so test runs side by side do not collide; BoundPort
  // reads the choice back.
  a.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

HttpServer::HttpServer(const std::string& folder) {
  char tmpl[] = "/tmp/zorvant-http-XXXXXX";
  int lfd = ::mkstemp(tmpl);
  if (lfd < 0) return;
  ::close(lfd);
  logFile_ = tmpl;
  // "-u" turns off python's output buffering, so the line with the port reaches the log at once.
  std::vector<std::string> args = {"python3", "-u",        "-m",          "http.server", "0",
                                   "--bind",  "127.0.0.1", "--directory", folder};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change until the spawn is done.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // No O_CREAT is needed, as mkstemp has made the file. Both streams open it separately, and
  // O_APPEND keeps them from overwriting each other.
  posix_spawn_file_actions_addopen(&fa, 1, logFile_.c_str(), O_WRONLY | O_APPEND, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, logFile_.c_str(), O_WRONLY | O_APPEND, 0600);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "python3", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return;
  pid_ = pid;
  // "Serving HTTP on 127.0.0.1 port 40123 (http://127.0.0.1:40123/) ..."
  // Generous: python3 starts slowly on a loaded machine.
  for (int i = 0; i < 1200 && port_ == 0; ++i) {
    // The log is read anew on each pass; 1200 passes of 50 ms wait about a minute at most.
    std::ifstream in(logFile_);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    size_t p = text.find(" port ");
    if (p != std::string::npos) {
      int port = 0;
      size_t q = p + 6;
      while (q < text.size() && text[q] >= '0' && text[q] <= '9') port = port * 10 + (text[q++] - '0');
      // The blank after the digits proves the number is complete: a log caught at "port 401" would
      // otherwise give 401 instead of 40123.
      if (q < text.size() && text[q] == ' ') port_ = port;
    }
    if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

HttpServer::~HttpServer() {
  Stop();
  if (!logFile_.empty()) ::unlink(logFile_.c_str());
}

void HttpServer::Stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int st = 0;
    ::waitpid(pid_, &st, 0);
    // Makes a second Stop harmless, such as the destructor's after a test's own call.
    pid_ = 0;
  }
  port_ = 0;
}

std::string HttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

SilentServer::SilentServer() {
  fd_ = BindLoopback();
  if (fd_ < 0) return;
  // The kernel completes connections to a listening socket by itself, so clients connect and then
  // wait for an answer.
  if (::listen(fd_, 8) != 0) return;
  port_ = BoundPort(fd_);
}

SilentServer::~SilentServer() {
  if (fd_ >= 0) ::close(fd_);
}

std::string SilentServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

EndlessServer::EndlessServer(int intervalMs) : intervalMs_(intervalMs) {
  fd_ = BindLoopback();
  if (fd_ < 0 || ::listen(fd_, 8) != 0) return;
  port_ = BoundPort(fd_);
  // Started last, since Serve reads fd_; after a failed setup there is no thread, hence the
  // joinable test in the destructor.
  thread_ = std::thread([this] { Serve(); });
}

EndlessServer::~EndlessServer() {
  // The order matters: Serve uses fd_ until it has seen stop_, so the socket is closed after the
  // join.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

std::string EndlessServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

void EndlessServer::Serve() {
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
  const std::vector<char> block(intervalMs_ > 0 ? 1 : 65536, 'g');
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    // The 50 ms limit lets the loop look at stop_ while no client comes.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    // Sends give up now and then so that a stop is seen.
    timeval tv{0, 100000};
    ::setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // The request up to its blank line.
    std::string request;
    char buf[1024];
    while (!stop_ && request.find("\r\n\r\n") == std::string::npos) {
      pollfd q{c, POLLIN, 0};
      if (::poll(&q, 1, 50) <= 0) continue;
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    bool open = ::send(c, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
    // One client is served at a time; others wait in the backlog until this one leaves.
    while (open && !stop_) {
      const ssize_t n = ::send(c, block.data(), block.size(), MSG_NOSIGNAL);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      if (n <= 0) break;
      sent_ += static_cast<uint64_t>(n);
      if (intervalMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs_));
    }
    ::close(c);
  }
}

int RefusedPort() {
  int fd = BindLoopback();
  if (fd < 0) return 1;
  int port = BoundPort(fd);
  ::close(fd);  // bound but never listening: connections are refused
  return port;
}

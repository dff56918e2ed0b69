// A loopback HTTP server for download tests: python3's http.server serving
// a folder on 127.0.0.1 at a free port, stopped at the end of the scope.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class HttpServer {
 public:
  // Serves folder (which must exist); started() tells whether it came up.
  explicit HttpServer(const std::string& folder);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  // "http://127.0.0.1:<port>/" + path
  std::string Url(const std::string& path) const;
  void Stop();

 private:
  int pid_ = 0;
  int port_ = 0;
  std::string logFile_;
};

// A TCP port on 127.0.0.1 that accepts connections and never answers.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int port() const { return port_; }
  std::string Url(const std::string& path) const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A port on 127.0.0.1 answering every request with "200 OK" and a body
// without a length that never ends: one byte every intervalMs, or at full
// speed in blocks of 64 KB with an interval of 0. Runs on a thread of its own.
class EndlessServer {
 public:
  explicit EndlessServer(int intervalMs);
  ~EndlessServer();
  EndlessServer(const EndlessServer&) = delete;
  EndlessServer& operator=(const EndlessServer&) = delete;
  int port() const { return port_; }
  std::string Url(const std::string& path) const;
  // Body bytes sent so far, over all connections.
  uint64_t sent() const { return sent_; }

 private:
  void Serve();
  int fd_ = -1;
  int port_ = 0;
  int intervalMs_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> sent_{0};
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens.
int RefusedPort();

// A pseudo-terminal for serial tests: the test holds the master (the device
// side) and gives the slave path to the port. The test keeps a slave
// descriptor of its own open in raw mode, so nothing is echoed or changed.
#pragma once

#include <string>

class Pty {
 public:
  Pty();  // opens; ok() tells whether it worked
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master_ >= 0; }
  const std::string& SlavePath() const { return slavePath_; }
  // Writes bytes as the device would send them.
  bool Write(const std::string& bytes);
  // Reads what the port sent, waiting up to timeoutMs for the first byte.
  std::string Read(int timeoutMs);
  // The device goes away (hang-up).
  void Hangup();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

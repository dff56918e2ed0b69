// System services: starting programs, opening documents with the desktop,
// mail, beeps and sounds. The program installs a Qt implementation; tests
// install a recording fake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sys {

struct StartOptions {
  bool hidden = false;        // our own Qt program started hidden runs offscreen
  bool wait = false;          // wait for the end, at most timeoutMs
  int timeoutMs = 0;
  std::string workingDir;     // "" = current folder
};

struct StartResult {
  bool started = false;
  bool finished = false;      // only when waiting
  int exitCode = -1;
  int pid = 0;
};

class System {
 public:
  virtual ~System() = default;
  // program and its arguments (never a shell line).
  virtual StartResult StartProgram(const std::string& program, const std::vector<std::string>& args,
                                   const StartOptions& options) = 0;
  // Opens a URL, a mailto: link or a file with the desktop's handler.
  virtual bool OpenWithShell(const std::string& target) = 0;
  virtual void Beep() = 0;
  // Plays a WAV file; does not wait for its end.
  virtual void PlaySound(const std::string& wavFile) = 0;
  // The last PlaySound has not ended.
  virtual bool SoundPlaying() { return false; }
};

System& Current();
// Installs s (not owned); nullptr restores the default. Returns the previous one.
System* Install(System* s);

// Shorthands.
StartResult StartProgram(const std::string& program, const std::vector<std::string>& args,
                         const StartOptions& options = {});
bool OpenWithShell(const std::string& target);
void Beep();
void PlaySound(const std::string& wavFile);
bool SoundPlaying();

// The playing time of a PCM WAV file in milliseconds (data size over byte
// rate); -1 when the file is no readable WAV.
int64_t WavLengthMs(const std::string& wavFile);

}  // namespace sys

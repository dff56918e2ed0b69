// System services: starting programs, opening documents with the desktop,
// mail, beeps and sounds. The program installs a Qt implementation; tests
// install a recording fake.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sys {

struct StartOptions {
  bool hidden = false;  // our own Qt program started hidden runs offscreen
  bool wait = false;    // wait for the end, at most timeoutMs
  int timeoutMs = 0;
  std::string workingDir;  // "" = current folder
  // "NAME=value" entries added to (or replacing those of) the parent's environment.
  std::vector<std::string> environment;
  // The child leads a process group of its own (so the whole group can be ended).
  bool ownProcessGroup = false;
  // Given: the child reads this text from a pipe as its standard input (then
  // end of file); else it inherits the parent's.
  std::optional<std::string> standardInput;
  // The child's error output goes to a pipe whose last line ErrorTail keeps.
  bool keepErrorTail = false;
};

struct StartResult {
  bool started = false;
  bool finished = false;  // only when waiting
  int exitCode = -1;
  int pid = 0;
};

// A started child that the caller waits for.
class ChildProcess {
 public:
  // errorFd: the read end of the child's error output, or -1 (owned).
  ChildProcess(int pid, bool ownGroup, int errorFd = -1) : pid_(pid), ownGroup_(ownGroup), errorFd_(errorFd) {}
  // A child still running is left running and reaped in the background.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int Pid() const { return pid_; }
  // Polls without blocking; reaps the child once it has ended.
  bool Finished();
  // The exit code once finished; -1 for an end by a signal or while running.
  int ExitCode() const { return exitCode_; }
  // SIGTERM to the child's process group (or to the child alone when it has
  // none of its own), SIGKILL to what is left after kKillGraceMs, then reaps
  // the child.
  void KillGroup();
  static constexpr int kKillGraceMs = 2000;
  // The last non-empty line of the child's error output read so far (all of
  // it once finished); "" when not kept.
  std::string ErrorTail();

 private:
  void DrainErrors();
  void CloseErrors();
  int pid_;
  bool ownGroup_;
  int errorFd_;
  std::string errorTail_;
  bool reaped_ = false;
  int exitCode_ = -1;
};

class System {
 public:
  virtual ~System() = default;
  // program and its arguments (never a shell line).
  virtual StartResult StartProgram(const std::string& program, const std::vector<std::string>& args,
                                   const StartOptions& options) = 0;
  // Starts a child to wait for; null when the start failed. options.wait is ignored.
  virtual std::unique_ptr<ChildProcess> StartChild(const std::string& program, const std::vector<std::string>& args,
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

// The start every implementation uses: posix_spawn with the options' folder,
// environment and process group.
std::unique_ptr<ChildProcess> SpawnChild(const std::string& program, const std::vector<std::string>& args,
                                         const StartOptions& options);
// StartProgram over SpawnChild: without waiting the child is reaped in the
// background; with waiting the event loop runs until its end or the limit,
// where it is killed.
StartResult SpawnProgram(const std::string& program, const std::vector<std::string>& args, const StartOptions& options);

// Shorthands.
StartResult StartProgram(const std::string& program, const std::vector<std::string>& args,
                         const StartOptions& options = {});
std::unique_ptr<ChildProcess> StartChild(const std::string& program, const std::vector<std::string>& args,
                                         const StartOptions& options = {});
bool OpenWithShell(const std::string& target);
void Beep();
void PlaySound(const std::string& wavFile);
bool SoundPlaying();

// The playing time of a PCM WAV file in milliseconds (data size over byte
// rate); -1 when the file is no readable WAV.
int64_t WavLengthMs(const std::string& wavFile);

}  // namespace sys

/*
 * Starts child processes on POSIX and passes desktop services through a replaceable System. The
 * free functions at the end forward to g_system, which is the built-in PosixSystem until Install
 * sets another; SpawnProgram and SpawnChild do the posix_spawn work beneath it. SpawnChild hands
 * back a ChildProcess that holds the pid and the read end of the error pipe. The child is to be
 * reaped once, by Finished, by KillGroup or by a background thread, and reaped_ keeps them from
 * waiting again on a pid that is gone. WavLengthMs stands apart and works out a sound's length
 * from its file.
 */
#include "System.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "EventWait.h"

extern char** environ;

namespace sys {
namespace {

// The parent's environment with the given entries put in (a later entry
// replaces an earlier one of the same name).
std::vector<std::string> ChildEnvironment(const StartOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  std::vector<std::string> extra = options.environment;
  // Put in front, so that a platform entry given by the caller comes later and replaces it.
  if (options.hidden) extra.insert(extra.begin(), "QT_QPA_PLATFORM=offscreen");
  for (const std::string& entry : extra) {
    const size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    // The "=" belongs to the prefix: without it "PATH" would also match "PATHEXT=...".
    const std::string prefix = entry.substr(0, eq + 1);
    bool replaced = false;
    for (std::string& have : env) {
      if (have.compare(0, prefix.size(), prefix) == 0) {
        have = entry;
        replaced = true;
        break;
      }
    }
    if (!replaced) env.push_back(entry);
  }
  return env;
}

void ReapInBackground(int pid) {
  // A child nobody waits for stays a zombie. The thread takes only the pid, because the
  // ChildProcess is going away while it runs.
  std::thread([pid] {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
  }).detach();
}

// Without a desktop: programs start with posix_spawn; opening, beeps and
// sounds do nothing.
class PosixSystem final : public System {
 public:
  StartResult StartProgram(const std::string& program, const std::vector<std::string>& args,
                           const StartOptions& options) override {
    return SpawnProgram(program, args, options);
  }
  std::unique_ptr<ChildProcess> StartChild(const std::string& program, const std::vector<std::string>& args,
                                           const StartOptions& options) override {
    return SpawnChild(program, args, options);
  }
  bool OpenWithShell(const std::string&) override { return false; }
  void Beep() override {}
  void PlaySound(const std::string&) override {}
};

PosixSystem g_posix;
System* g_system = &g_posix;
}  // namespace

ChildProcess::~ChildProcess() {
  // Dropping the handle does not stop the child. Finished reaps one that has already ended, which
  // spares the thread.
  if (!reaped_ && !Finished()) ReapInBackground(pid_);
  CloseErrors();
}

// Reads what the error pipe holds without blocking; keeps the last line.
void ChildProcess::DrainErrors() {
  if (errorFd_ < 0) return;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(errorFd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // 0 means every write end is closed, so the pipe is done with. A negative result is mostly an
    // empty non-blocking pipe, which stays open for the next call.
    if (n <= 0) {
      if (n == 0) CloseErrors();
      return;
    }
    errorTail_.append(buf, static_cast<size_t>(n));
    // Only the last complete line and what follows it matter.
    if (errorTail_.size() > 8192) {
      // With 9000 bytes held, the cut starts at 4904 and moves back to the line feed at or before
      // it, so the first line kept is whole. Without such a line feed the line is cut in the
      // middle.
      size_t cut = errorTail_.size() - 4096;
      const size_t nl = errorTail_.rfind('\n', cut);
      if (nl != std::string::npos) cut = nl;
      errorTail_.erase(0, cut);
    }
  }
}

void ChildProcess::CloseErrors() {
  if (errorFd_ >= 0) ::close(errorFd_);
  errorFd_ = -1;
}

std::string ChildProcess::ErrorTail() {
  DrainErrors();
  size_t end = errorTail_.size();
  // Goes back from the end, first over line ends and then to the start of the line before them:
  // "one\ntwo\r\n" gives "two". A last line without a line end counts too.
  while (end > 0) {
    while (end > 0 && (errorTail_[end - 1] == '\n' || errorTail_[end - 1] == '\r')) --end;
    size_t begin = end;
    while (begin > 0 && errorTail_[begin - 1] != '\n' && errorTail_[begin - 1] != '\r') --begin;
    if (begin < end) return errorTail_.substr(begin, end - begin);
    end = begin;
  }
  return "";
}

bool ChildProcess::Finished() {
  if (reaped_) return true;
  // Emptied before the wait, since a child blocked on a full error pipe could not end. Polling
  // Finished is thus what keeps a talkative child going.
  DrainErrors();
  int st = 0;
  pid_t w;
  do {
    w = ::waitpid(pid_, &st, WNOHANG);
  } while (w < 0 && errno == EINTR);
  // 0 means the child is still running; a negative result counts as ended below, with exit code
  // -1.
  if (w == 0) return false;
  reaped_ = true;
  // A child ended by a signal has no exit status and gets -1 as well.
  exitCode_ = (w == pid_ && WIFEXITED(st)) ? WEXITSTATUS(st) : -1;
  // Picks up what the child wrote between the first drain and its end.
  DrainErrors();
  return true;
}

void ChildProcess::KillGroup() {
  if (reaped_) {
    // The leader is gone; what is left of its group still goes.
    if (ownGroup_) ::kill(-pid_, SIGKILL);
    return;
  }
  // First the request to stop (a child can clean up on it), then the kill.
  if (ownGroup_) ::kill(-pid_, SIGTERM);
  ::kill(pid_, SIGTERM);
  int st = 0;
  pid_t w = 0;
  // Looks every 10 ms, so a child that stops at once costs little of the grace time. w stays 0
  // only when the child outlasts it.
  for (int waited = 0; waited < kKillGraceMs; waited += 10) {
    do {
      w = ::waitpid(pid_, &st, WNOHANG);
    } while (w < 0 && errno == EINTR);
    if (w != 0) break;
    ::usleep(10000);
  }
  // What is left of the group goes, the leader too when it is still there.
  if (ownGroup_) ::kill(-pid_, SIGKILL);
  // SIGKILL cannot be caught or ignored, so here the wait may block.
  if (w == 0) {
    ::kill(pid_, SIGKILL);
    do {
      w = ::waitpid(pid_, &st, 0);
    } while (w < 0 && errno == EINTR);
  }
  reaped_ = true;
  exitCode_ = (w == pid_ && WIFEXITED(st)) ? WEXITSTATUS(st) : -1;
  DrainErrors();
}

std::unique_ptr<ChildProcess> SpawnChild(const std::string& program, const std::vector<std::string>& args,
                                         const StartOptions& options) {
  std::vector<std::string> argvStore;
  argvStore.push_back(program);
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  // These pointers lead into argvStore, which must be complete by now and stay unchanged until the
  // spawn: a growing vector could move its strings.
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStore = ChildEnvironment(options);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Pipes for the standard input and the error output, both close-on-exec
  // in the parent; the child gets them as descriptors 0 and 2.
  int inPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  // Descriptors still at -1 are skipped, so this serves at any stage, also when the first pipe was
  // made and the second failed. Ends closed later are set back to -1 for the same reason.
  auto closeAll = [&] {
    for (int fd : {inPipe[0], inPipe[1], errPipe[0], errPipe[1]})
      if (fd >= 0) ::close(fd);
  };
  if ((options.standardInput && ::pipe2(inPipe, O_CLOEXEC) != 0) ||
      (options.keepErrorTail && ::pipe2(errPipe, O_CLOEXEC) != 0)) {
    closeAll();
    return nullptr;
  }

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Changes the folder in the child only; the program's own working folder stays.
  if (!options.workingDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, options.workingDir.c_str());
  // The copy made by dup2 does not carry close-on-exec, so descriptors 0 and 2 outlive the exec
  // while the pipe ends themselves close.
  if (inPipe[0] >= 0) posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
  if (errPipe[1] >= 0) posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  short flags = 0;
  if (options.ownProcessGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 makes the child the leader of a new group whose id is its own pid; KillGroup relies
    // on this when it signals -pid_.
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);
  pid_t pid = 0;
  // A name without a slash is looked up in PATH; one with a slash is taken as a path.
  const bool bare = program.find('/') == std::string::npos;
  const int rc = bare ? posix_spawnp(&pid, program.c_str(), &fa, &attr, argv.data(), envp.data())
                      : posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    closeAll();
    return nullptr;
  }
  if (inPipe[0] >= 0) {
    ::close(inPipe[0]);
    inPipe[0] = -1;
    // A child that leaves its input unread must not stop us: write what the
    // pipe takes at once (the texts given here are small), then end of file.
    const int flags = ::fcntl(inPipe[1], F_GETFL);
    ::fcntl(inPipe[1], F_SETFL, flags | O_NONBLOCK);
    // The pipe exists only when standardInput was given, so there is a value to read here.
    const std::string& text = *options.standardInput;
    size_t done = 0;
    struct sigaction ignore {
    }, old{};
    // Writing to a child that has closed its input would raise SIGPIPE and by default end this
    // program. Ignored, the write fails instead and the loop stops. The setting holds for the
    // whole process, so the old one is put back right after.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    while (done < text.size()) {
      const ssize_t n = ::write(inPipe[1], text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::sigaction(SIGPIPE, &old, nullptr);
    ::close(inPipe[1]);
    inPipe[1] = -1;
  }
  int errorFd = -1;
  // The parent must give up its own write end, or reading would never come to end of file after
  // the child is gone.
  if (errPipe[0] >= 0) {
    ::close(errPipe[1]);
    errPipe[1] = -1;
    errorFd = errPipe[0];
    ::fcntl(errorFd, F_SETFL, ::fcntl(errorFd, F_GETFL) | O_NONBLOCK);
  }
  return std::make_unique<ChildProcess>(pid, options.ownProcessGroup, errorFd);
}

StartResult SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                         const StartOptions& options) {
  StartResult r;
  std::unique_ptr<ChildProcess> child = SpawnChild(program, args, options);
  if (!child) return r;
  r.started = true;
  r.pid = child->Pid();
  if (!options.wait) return r;  // the handle reaps it in the background
  if (ewait::WaitUntil([&] { return child->Finished(); }, options.timeoutMs)) {
    r.finished = true;
    r.exitCode = child->ExitCode();
  } else {
    // Past the time limit the child is stopped, and its group too if it has one; finished and
    // exitCode are not set then.
    child->KillGroup();
  }
  return r;
}

System& Current() { return *g_system; }

System* Install(System* s) {
  // The built-in system is reported as null, and null installs it again, so a caller can restore
  // the former state by passing the result back.
  System* old = g_system == &g_posix ? nullptr : g_system;
  g_system = s ? s : &g_posix;
  return old;
}

StartResult StartProgram(const std::string& program, const std::vector<std::string>& args,
                         const StartOptions& options) {
  return g_system->StartProgram(program, args, options);
}
std::unique_ptr<ChildProcess> StartChild(const std::string& program, const std::vector<std::string>& args,
                                         const StartOptions& options) {
  return g_system->StartChild(program, args, options);
}
bool OpenWithShell(const std::string& target) { return g_system->OpenWithShell(target); }
void Beep() { g_system->Beep(); }
void PlaySound(const std::string& wavFile) { g_system->PlaySound(wavFile); }
bool SoundPlaying() { return g_system->SoundPlaying(); }

int64_t WavLengthMs(const std::string& wavFile) {
  std::FILE* f = std::fopen(wavFile.c_str(), "rb");
  if (!f) return -1;
  unsigned char head[12];
  // Little-endian whatever the machine: the bytes 10 B1 02 00 (hex) give 176400.
  auto u32 = [](const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
  };
  int64_t result = -1;
  uint32_t byteRate = 0;
  if (std::fread(head, 1, 12, f) == 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
    // Walk the chunks: "fmt " gives the byte rate, "data" the size.
    for (int chunks = 0; chunks < 64; ++chunks) {
      unsigned char c[8];
      if (std::fread(c, 1, 8, f) != 8) break;
      const uint32_t size = u32(c + 4);
      if (std::memcmp(c, "fmt ", 4) == 0 && size >= 16) {
        unsigned char fmt[16];
        if (std::fread(fmt, 1, 16, f) != 16) break;
        byteRate = u32(fmt + 8);
        // 16 bytes of the chunk are already read; the rest is skipped with the pad byte that
        // follows an odd size. Size 18 skips 2 bytes, size 16 none.
        if (std::fseek(f, static_cast<long>(size - 16 + (size & 1)), SEEK_CUR) != 0) break;
      } else if (std::memcmp(c, "data", 4) == 0) {
        // Widened before multiplying, as size * 1000 would overflow 32 bits. 352800 bytes at
        // 176400 a second give 2000 ms. A data chunk met before any byte rate leaves the result at
        // -1.
        if (byteRate > 0) result = static_cast<int64_t>(size) * 1000 / byteRate;
        break;
      } else if (std::fseek(f, static_cast<long>(size) + (size & 1), SEEK_CUR) != 0) {
        break;
      }
    }
  }
  std::fclose(f);
  return result;
}

}  // namespace sys

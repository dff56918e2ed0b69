#include "System.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Clock.h"

extern char** environ;

namespace sys {
namespace {

// Without a desktop: programs start with posix_spawn; opening, beeps and
// sounds do nothing.
class PosixSystem final : public System {
 public:
  StartResult StartProgram(const std::string& program, const std::vector<std::string>& args,
                           const StartOptions& options) override {
    StartResult r;
    std::vector<std::string> argvStore;
    argvStore.push_back(program);
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; e && *e; ++e) {
      if (options.hidden && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) == 0) continue;
      envStore.emplace_back(*e);
    }
    if (options.hidden) envStore.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
    if (!options.workingDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, options.workingDir.c_str());
#endif
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return r;
    r.started = true;
    r.pid = pid;
    if (!options.wait) {
      // Reap it later without blocking.
      std::thread([pid] { int st; ::waitpid(pid, &st, 0); }).detach();
      return r;
    }
    const int64_t end = clk::MonotonicMs() + options.timeoutMs;
    for (;;) {
      int st = 0;
      pid_t w = ::waitpid(pid, &st, WNOHANG);
      if (w == pid) {
        r.finished = true;
        r.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return r;
      }
      if (w < 0 || clk::MonotonicMs() >= end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    int st = 0;
    ::waitpid(pid, &st, 0);
    return r;
  }
  bool OpenWithShell(const std::string&) override { return false; }
  void Beep() override {}
  void PlaySound(const std::string&) override {}
};

PosixSystem g_posix;
System* g_system = &g_posix;
}  // namespace

System& Current() { return *g_system; }

System* Install(System* s) {
  System* old = g_system == &g_posix ? nullptr : g_system;
  g_system = s ? s : &g_posix;
  return old;
}

StartResult StartProgram(const std::string& program, const std::vector<std::string>& args,
                         const StartOptions& options) {
  return g_system->StartProgram(program, args, options);
}
bool OpenWithShell(const std::string& target) { return g_system->OpenWithShell(target); }
void Beep() { g_system->Beep(); }
void PlaySound(const std::string& wavFile) { g_system->PlaySound(wavFile); }
bool SoundPlaying() { return g_system->SoundPlaying(); }

int64_t WavLengthMs(const std::string& wavFile) {
  std::FILE* f = std::fopen(wavFile.c_str(), "rb");
  if (!f) return -1;
  unsigned char head[12];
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
        if (std::fseek(f, static_cast<long>(size - 16 + (size & 1)), SEEK_CUR) != 0) break;
      } else if (std::memcmp(c, "data", 4) == 0) {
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

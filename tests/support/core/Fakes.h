// Fake clock, event wait and system services for tests. Each installs itself
// and restores the previous one when it goes out of scope.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/EventWait.h"
#include "core/System.h"

class FakeClock final : public clk::Clock {
 public:
  FakeClock();
  ~FakeClock() override;
  TDateTime local = 45000.5;  // 2023-03-15 12:00
  TDateTime utc = 45000.5;
  int64_t monotonic = 1000000;
  void AdvanceMs(int64_t ms);  // moves all three
  TDateTime NowLocal() override { return local; }
  TDateTime NowUtc() override { return utc; }
  int64_t MonotonicMs() override { return monotonic; }

 private:
  clk::Clock* previous_;
};

// Waits return at once; with a FakeClock given, they advance it.
class FakeEventWait final : public ewait::EventWait {
 public:
  explicit FakeEventWait(FakeClock* clock = nullptr);
  ~FakeEventWait() override;
  std::vector<int32_t> delays;  // every DelayMs asked for
  int processed = 0;
  // Called on every wait step (e.g. to feed a port); may be empty.
  std::function<void()> onStep;
  void DelayMs(int32_t ms) override;
  bool WaitUntil(const std::function<bool()>& done, int32_t timeoutMs) override;
  void ProcessEvents() override;

 private:
  FakeClock* clock_;
  ewait::EventWait* previous_;
};

class FakeSystem final : public sys::System {
 public:
  FakeSystem();
  ~FakeSystem() override;
  struct Start {
    std::string program;
    std::vector<std::string> args;
    sys::StartOptions options;
  };
  std::vector<Start> starts;
  std::vector<std::string> opened;
  std::vector<std::string> sounds;
  int64_t soundEndMs = 0;
  int beeps = 0;
  sys::StartResult nextResult{true, true, 0, 4242};
  bool openResult = true;
  sys::StartResult StartProgram(const std::string& program, const std::vector<std::string>& args,
                                const sys::StartOptions& options) override;
  // Recorded in starts; started for real when realChildren is set, else null.
  bool realChildren = false;
  std::unique_ptr<sys::ChildProcess> StartChild(const std::string& program, const std::vector<std::string>& args,
                                                const sys::StartOptions& options) override;
  bool OpenWithShell(const std::string& target) override;
  void Beep() override { ++beeps; }
  void PlaySound(const std::string& wavFile) override;
  // Each sound plays this long on the clock's monotonic time.
  int64_t soundLengthMs = 0;
  bool SoundPlaying() override;

 private:
  sys::System* previous_;
};

// A fresh temporary folder, removed at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }  // ends with "/"
  std::string file(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Reads a whole file ("" when missing).
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// Path of a file in tests/data.
std::string TestData(const std::string& name);

/*
 * Stands in for the clock, event waits and system calls, and adds file helpers. Each fake installs
 * itself when made and puts the previous one back when destroyed, so nested fakes of a kind must
 * end in reverse order. FakeEventWait moves the given FakeClock instead of sleeping, then calls
 * onStep, where a test can make things happen.
 */
#include "Fakes.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

FakeClock::FakeClock() { previous_ = clk::Install(this); }
FakeClock::~FakeClock() { clk::Install(previous_); }
void FakeClock::AdvanceMs(int64_t ms) {
  monotonic += ms;
  // Local and UTC time count in days: 43200000 ms adds 0.5.
  local += static_cast<double>(ms) / 86400000.0;
  utc += static_cast<double>(ms) / 86400000.0;
}

FakeEventWait::FakeEventWait(FakeClock* clock) : clock_(clock) { previous_ = ewait::Install(this); }
FakeEventWait::~FakeEventWait() { ewait::Install(previous_); }

void FakeEventWait::DelayMs(int32_t ms) {
  delays.push_back(ms);
  if (clock_) clock_->AdvanceMs(ms);
  if (onStep) onStep();
}

bool FakeEventWait::WaitUntil(const std::function<bool()>& done, int32_t timeoutMs) {
  // The condition is tested before the timeout, so one already met succeeds even with 0 ms. A
  // timeout of 25 takes three steps of 10 and a last test before it fails.
  int32_t waited = 0;
  while (!done()) {
    if (waited >= timeoutMs) return false;
    if (clock_) clock_->AdvanceMs(10);
    if (onStep) onStep();
    waited += 10;
  }
  return true;
}

void FakeEventWait::ProcessEvents() {
  ++processed;
  if (onStep) onStep();
}

FakeSystem::FakeSystem() { previous_ = sys::Install(this); }
FakeSystem::~FakeSystem() { sys::Install(previous_); }

sys::StartResult FakeSystem::StartProgram(const std::string& program, const std::vector<std::string>& args,
                                          const sys::StartOptions& options) {
  starts.push_back({program, args, options});
  return nextResult;
}

void FakeSystem::PlaySound(const std::string& wavFile) {
  sounds.push_back(wavFile);
  // Nothing is played; the sound lasts until the installed clock passes this time.
  soundEndMs = clk::MonotonicMs() + soundLengthMs;
}

bool FakeSystem::SoundPlaying() { return clk::MonotonicMs() < soundEndMs; }

std::unique_ptr<sys::ChildProcess> FakeSystem::StartChild(const std::string& program,
                                                          const std::vector<std::string>& args,
                                                          const sys::StartOptions& options) {
  // Recorded even when no child is started and the caller gets null.
  starts.push_back({program, args, options});
  if (!realChildren) return nullptr;
  return sys::SpawnChild(program, args, options);
}

bool FakeSystem::OpenWithShell(const std::string& target) {
  opened.push_back(target);
  return openResult;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zorvant-test-XXXXXX").string();
  // mkdtemp() writes the chosen name into its argument, so it needs a writable, null-terminated
  // copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  char* d = mkdtemp(buf.data());
  EXPECT_NE(d, nullptr);
  path_ = std::string(d ? d : "/tmp") + "/";
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps CRLF as it is; a file that can't be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string TestData(const std::string& name) { return std::string(ZORVANT_TEST_DATA) + "/" + name; }

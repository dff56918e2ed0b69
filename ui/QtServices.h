// Qt implementations of the event wait and the system services.
#pragma once

#include "core/EventWait.h"
#include "core/System.h"

class QtEventWait final : public ewait::EventWait {
 public:
  void DelayMs(int32_t ms) override;
  bool WaitUntil(const std::function<bool()>& done, int32_t timeoutMs) override;
  void ProcessEvents() override;
};

class QtSystem final : public sys::System {
 public:
  sys::StartResult StartProgram(const std::string& program, const std::vector<std::string>& args,
                                const sys::StartOptions& options) override;
  std::unique_ptr<sys::ChildProcess> StartChild(const std::string& program, const std::vector<std::string>& args,
                                                const sys::StartOptions& options) override;
  bool OpenWithShell(const std::string& target) override;
  void Beep() override;
  void PlaySound(const std::string& wavFile) override;
  // From the WAV's length: QSoundEffect reports playing for ever without an
  // audio device.
  bool SoundPlaying() override;

 private:
  int64_t soundEndMs_ = 0;
};

// Installs the Qt prompt, wait and system services (program start-up).
void InstallQtServices();

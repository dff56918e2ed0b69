// Shared pieces of the fuzz targets: a prompt that answers every box with
// its first button and cancels every choice, and a scratch file for readers
// that take a file name.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/TextFile.h"
#include "core/UserPrompt.h"

namespace fuzz {

class QuietPrompt final : public prompt::UserPrompt {
 public:
  prompt::Answer Message(prompt::Kind, const std::string&, const std::string&, unsigned buttons) override {
    if (buttons & prompt::Ok) return prompt::Answer::Ok;
    if (buttons & prompt::Yes) return prompt::Answer::Yes;
    return prompt::Answer::Cancel;
  }
  bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
  bool OpenFile(prompt::FileChoice&) override { return false; }
  bool SaveFile(prompt::FileChoice&) override { return false; }
  bool ChoosePicture(prompt::FileChoice&) override { return false; }
  bool ChooseColour(int32_t&) override { return false; }
  bool ChooseFolder(const std::string&, std::string&) override { return false; }
  int RunModal(void*, const std::string&) override { return 0; }
};

inline void InstallQuietPrompt() {
  static QuietPrompt quiet;
  prompt::Install(&quiet);
}

// A file of this process in the temporary folder, named name.
inline std::string ScratchFile(const std::string& name) {
  return "/tmp/zorvant_fuzz_" + std::to_string(::getpid()) + "_" + name;
}

inline std::string WriteScratch(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = ScratchFile(name);
  tf::SaveFileAtomic(path, std::string(reinterpret_cast<const char*>(data), size));
  return path;
}

}  // namespace fuzz

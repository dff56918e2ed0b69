// Shared pieces of the fuzz targets: a prompt that answers every box with
// its first button and cancels every choice, a scratch folder for readers
// that take a file name, and the input cut as a serial port delivers it.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/Datalib.h"
#include "core/Paths.h"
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

// The scratch folder of this process (/tmp/zorvant_fuzz_<pid>/); also the
// program and working folder, so files a reader writes beside its input or
// in the program folder land there too.
inline std::string ScratchDir() {
  return (std::filesystem::temp_directory_path() / ("zorvant_fuzz_" + std::to_string(::getpid()))).string() + "/";
}

// A file of the scratch folder, named name.
inline std::string ScratchFile(const std::string& name) { return ScratchDir() + name; }

// Made first in every run of a target: creates the scratch folder, points
// the program and working folder at it, and removes it with everything in
// it at the end of the run.
class Scratch {
 public:
  Scratch() {
    std::error_code ec;
    std::filesystem::create_directories(ScratchDir(), ec);
    paths::SetProgramDir(ScratchDir());
    WorkingDir = ScratchDir();
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(ScratchDir(), ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

inline std::string WriteScratch(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = ScratchFile(name);
  tf::SaveFileAtomic(path, std::string(reinterpret_cast<const char*>(data), size));
  return path;
}

// The input as a serial port hands it over: each line with its line end in
// a cluster of its own, every third line cut in two, and call(cluster) for
// each cluster in order.
template <class Call>
void ForEachCluster(const std::string& text, Call&& call) {
  size_t start = 0, lineNo = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    end = end == std::string::npos ? text.size() : end + 1;
    if (end < text.size() && text[end - 1] == '\r' && text[end] == '\n') ++end;
    const std::string line = text.substr(start, end - start);
    if (++lineNo % 3 == 0 && line.size() > 1) {
      const size_t cut = 1 + line.size() / 2;
      call(line.substr(0, cut));
      call(line.substr(cut));
    } else {
      call(line);
    }
    start = end;
  }
}

}  // namespace fuzz

// A plain main for the normal build: feeds every seed file named on the
// command line (or found in a folder named there) to the fuzz target once,
// so an input that once crashed a reader stays a regression test. A path
// that is not there (the shared corpus beside a worktree) is passed over;
// with no seed at all the result is 77, which the test takes as skipped.
// A file or folder of this process left in the temporary folder afterwards
// fails the run: a target removes its scratch files.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path p(argv[i]);
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(p, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    } else if (std::filesystem::is_regular_file(p, ec)) {
      files.push_back(p);
    } else {
      std::fprintf(stderr, "no seed file or folder: %s (passed over)\n", argv[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "no seeds\n");
    return 77;
  }
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("%zu seeds replayed\n", files.size());
  const std::string pid = "_" + std::to_string(::getpid());
  int left = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
    const std::string name = e.path().filename().string();
    bool ours = false;
    for (const char* prefix : {"zorvant_fuzz", "aeolyx_fuzz"}) {
      const std::string own = prefix + pid;
      ours = ours || (name.compare(0, own.size(), own) == 0 && (name.size() == own.size() || name[own.size()] == '_'));
    }
    if (!ours) continue;
    std::fprintf(stderr, "left in the temporary folder: %s\n", e.path().c_str());
    ++left;
  }
  return left == 0 ? 0 : 1;
}

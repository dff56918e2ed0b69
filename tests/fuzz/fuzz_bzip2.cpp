// The bzip2 stage of the GRIB download: the decompression stream read in
// blocks of changing size with its seeks, and the loader's file step.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "grib/BZip2.h"
#include "grib/GribLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  fuzz::InstallQuietPrompt();
  constexpr int64_t kLimit = int64_t{8} << 20;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream in(bytes);
  bool small = false;
  try {
    TBZDecompressionStream bz(in, kLimit);
    std::vector<char> block(70000);
    int64_t want = 1;
    for (int32_t round = 0;; ++round) {
      if (round == 3) bz.Seek(0, SeekOrigin::Beginning);
      if (round == 5) bz.Seek(100, SeekOrigin::Current);
      const int64_t n = bz.Read(block.data(), want);
      if (n == 0) break;
      want = want * 7 % static_cast<int64_t>(block.size()) + 1;
    }
    small = bz.Seek(0, SeekOrigin::Current) < (int64_t{1} << 20);
  } catch (const EBZip2Error&) {
  } catch (const EStreamError&) {
  }
  // The file step keeps the stream's own limit (1 GiB): only inputs whose
  // whole output is small get there.
  if (small) {
    GribLoaderLogic loader;
    try {
      loader.DecompressFile(fuzz::WriteScratch("download.bz2", data, size), fuzz::ScratchFile("grib.grb"));
    } catch (const EBZip2Error&) {
    } catch (const EStreamError&) {
    }
  }
  return 0;
}

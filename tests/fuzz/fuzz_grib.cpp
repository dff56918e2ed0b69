// Aeolyx's file loop over the whole input as a GRIB file: every record found,
// checked and unpacked into a text, binary or IEEE dump with the verbose
// inventory, and the summary written.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "decoder/AeolyxRun.h"
#include "decoder/GribDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("aeolyx_fuzz_" + std::to_string(::getpid()));
  std::error_code ec;
  fs::create_directories(dir, ec);
  {
    std::ofstream(dir / "in.grb", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                           static_cast<std::streamsize>(size));
    // No user parameter table.
    ::setenv("GRIBTAB", (dir / "no-gribtab").c_str(), 1);
    grib::GribDecoder d;
    grib::ErrorFile errors;
    errors.Open((dir / "error.txt").string());
    d.ctx.errorFile = &errors;
    d.ctx.memo = [](const std::string&) {};
    grib::ConverterOptions& o = d.ctx.options;
    o.InputFileName = (dir / "in.grb").string();
    o.DumpFileName = (dir / "dump").string();
    o.DecodeMode = grib::DecodeAll;
    const int32_t outputs[] = {grib::OutputText, grib::OutputBin, grib::OutputIeee};
    o.OutputType = outputs[size % 3];
    o.Verbosity = 1;
    o.PrintPds = o.PrintGds = true;
    o.WriteIni = true;
    std::string message;
    if (grib::DecodeGribFile(d, message) == grib::ResultOk) {
      std::string written;
      aeolyx::WriteGridSummary(d.summary, o, dir.string() + "/", written);
    }
  }
  fs::remove_all(dir, ec);
  return 0;
}

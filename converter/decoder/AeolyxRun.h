// The run of the converter program around the decoder: the command line, the
// error file, the usage and version texts, the summary INI file and the result.
// The window shows what these plain functions produce.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "decoder/GribDecode.h"

namespace aeolyx {

extern const char* const VersionText;  // "v1.8.0.12g (8-06)"

// What the run tells its window.
struct RunView {
  std::function<void(const std::string&)> setLabel1, setLabel2, setLabel3, setLabel6;
  std::function<void(const std::string&)> memo;  // one or more lines
  std::function<void(bool compact)> setCompactLayout;
  std::function<void()> beep;
  std::function<void()> repaint;
};

struct ConverterRun {
  grib::GribDecoder decoder;
  grib::ErrorFile errorFile;
  RunView view;
  std::string programDir;      // ends with "/"
  std::string folderError;     // why the program folder was refused: nothing is written there
  std::string programPath;     // the executable's full name
  bool compact = true;         // the quiet flag: the layout chosen last
  bool quietRun = false;       // "-q" was given: the program ends after any result
  int32_t inputArgument = 0;   // index (from 1) of the argument naming the input
  int32_t outputArgument = 0;  // index of the "-o" file argument
  std::string message;         // the run's message text

  void SetCompactLayout(bool on);
  void Memo(const std::string& text);
  void Label(const std::function<void(const std::string&)>& f, const std::string& text) {
    if (f) f(text);
  }
};

enum class ParseOutcome { Run, Version, Usage, StdinNotImplemented };

// Parses the arguments (program name not included) in order; the first
// matching option name decides. Reports surplus file arguments.
ParseOutcome ParseCommandLine(const std::vector<std::string>& args, ConverterRun& run);

// The whole run; returns the result code (0, 1, 7, 8 or 15).
int32_t RunConverter(ConverterRun& run, const std::vector<std::string>& args);

void ShowUsage(ConverterRun& run);
std::vector<std::string> UsageLines();

// Writes the summary INI file after a successful run; false when the file
// could not be written (path then names it, *error gives the errno). Does
// nothing (true) without "-ini" or a dump name.
bool WriteGridSummary(const grib::GridSummary& summary, const grib::ConverterOptions& options,
                      const std::string& programDir, std::string& path, int* error = nullptr);
// programDir + the file-name part of dumpFileName with the extension ".INI".
std::string SummaryFileName(const std::string& dumpFileName, const std::string& programDir);

}  // namespace aeolyx

// Options and per-run state of the converter, and its two outlets: the error
// file and the memo lines.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace grib {

enum DecodeModeKind : int32_t { DecodeAll = 0, DecodeRecord = 1, DecodePosition = 2, DecodeInventory = 4 };
enum OutputKind : int32_t { OutputBin = 0, OutputText = 1, OutputIeee = 2, OutputGrib = 3, OutputNone = 4 };
enum HeaderKind : int32_t { HeaderNone = 0, HeaderDwd = 1, HeaderSimple = 2 };

struct ConverterOptions {
  int32_t DecodeMode = DecodeInventory;
  int32_t OutputType = OutputNone;
  int32_t HeaderType = HeaderSimple;
  int32_t SelectedRecord = -1;
  int64_t BytePosition = 0;
  int64_t RecordNumber = 1;
  int32_t Verbosity = 0;  // -1 short, 0 regular, 1 verbose, 2 diagnostic
  bool Append = false;
  bool VerificationTime = false;
  bool FourDigitYear = false;
  bool Quiet = false;
  bool PrintPds = false, PrintPds10 = false, PrintGds = false, PrintGds10 = false;
  bool SectionBlocks = false;  // "-H"
  bool Minutes = false;
  bool NcepEnsemble = false;
  bool WriteIni = false;
  int32_t NcepTableChoice = 0;  // 0 reanalysis + note, 1 operational + note, 2 reanalysis, 3 operational
  std::string DumpFileName = "dump";
  std::string InputFileName;
};

// An output file opened for writing (truncated, or appended to), never
// through a symbolic link in its place; nullptr when it cannot be opened.
std::FILE* OpenOutputFile(const std::string& path, bool append);

// The error file: text written as it comes, each "\n" as CR LF.
class ErrorFile {
 public:
  ErrorFile() = default;
  ErrorFile(const ErrorFile&) = delete;
  ErrorFile& operator=(const ErrorFile&) = delete;
  ~ErrorFile() { Close(); }
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  void Write(const std::string& text);
  void Close();

 private:
  std::FILE* file_ = nullptr;
};

struct ParameterEntry {
  const char* name;
  const char* description;
};
struct ParameterTable {
  const ParameterEntry* entries;
};

// State of the user parameter table ("gribtab").
struct UserTableState {
  int32_t state = 4;  // 4 unset, 2 searched, 3 no file, 1 no matching block, 0 loaded
  int32_t centre = 0, subCentre = 0, version = 0;
  std::FILE* file = nullptr;
  std::array<std::string, 256> names, descriptions;
  std::array<ParameterEntry, 256> entries{};
  ParameterTable table{entries.data()};
};

struct GribContext {
  GribContext() = default;
  GribContext(const GribContext&) = delete;
  GribContext& operator=(const GribContext&) = delete;
  ~GribContext();

  ConverterOptions options;
  ErrorFile* errorFile = nullptr;                // may be null
  std::function<void(const std::string&)> memo;  // inventory lines; not called when quiet

  void Error(const std::string& text) {
    if (errorFile) errorFile->Write(text);
  }
  void Memo(const std::string& text) {
    if (!options.Quiet && memo) memo(text);
  }

  // once-per-run notes
  bool ncepNoteWritten = false;
  bool undefinedTableWritten = false;
  int32_t dateProblems = 0;
  UserTableState user;
};

}  // namespace grib

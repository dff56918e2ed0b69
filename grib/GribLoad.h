// The GRIB file loader: one of 42 ocean regions is downloaded from the GRIB
// file server, decompressed to "grib.grb", converted by Aeolyx and loaded
// into the forecast store. Also the removal of the GRIB data and the
// clean-up of the work files at close.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/System.h"
#include "grib/dd_grib.h"

// The converter program; "" looks it up (GribConverterPath).
extern std::string GribConverterFile;
// How long the loader waits for the converter to end.
extern int32_t GribConverterTimeoutMs;
// A longer GRIB download is refused.
constexpr uint64_t GribDownloadMaxBytes = 64ull << 20;
// A download that decompresses to more is refused: the most a file within
// the converter's bounds takes (32 bits and a bit-map bit a value, and each
// record's sections).
constexpr int64_t GribDecompressedMaxBytes = GribMaxValues * 4 + GribMaxValues / 8 + GribMaxRecords * 256;

// The GRIB file server's base address: "http://" + GribServerHost + "/wind/"
// (a host given with "http://" or "https://" keeps it).
std::string GribBaseAddress();

struct GribRegion {
  const char* Text;      // list text
  const char* FileName;  // server file
};
constexpr int32_t GribRegionCount = 42;
extern const GribRegion GribRegions[GribRegionCount];

// The server file of a region; "" for any other index.
std::string GribRegionFileName(int32_t index);
// The converter program to start: GribConverterFile when set, else "aeolyx"
// in the program folder when it is there and executable, else "aeolyx"
// beside the running executable.
std::string GribConverterPath();
// The converter's arguments and the way it is started.
std::vector<std::string> GribConverterArguments();
sys::StartOptions GribConverterOptions();

// The state of the loader window: its labels, progress and what is shown.
struct GribLoaderView {
  std::string Label4;  // base address
  std::string Label6;  // selected GRIB file
  std::string Label7;  // stored name
  std::string Label9 = "Stored in data folder:";
  std::string Label10 = "no GRIB file found";
  std::string Label11 = "no records in GRIB";
  int64_t Progress = 0;
  int64_t ProgressMax = 100;
  bool ListEnabled = true;
  bool ListVisible = true;
  bool CloseEnabled = true;
  bool CloseVisible = true;
  bool ButtonsVisible = false;  // "Show Data", "Download another GRIB file", "Del GRIB data"
};

// The loader's logic; the window shows View and calls the handlers.
class GribLoaderLogic {
 public:
  GribLoaderView View;
  // Called after every change of View the user should see at once.
  std::function<void()> OnChange;

  void FormCreate();
  void FormDestroy();
  // A click on region index (-1: the list is empty). The event loop runs
  // while it waits; a second call meanwhile does nothing.
  void ListBox1Click(int32_t index);
  void BitBtn3Click();
  // True while ListBox1Click runs (the window then refuses to close).
  bool Busy() const { return busy_; }
  // Download, decompression and the start of the converter; false when the
  // download failed.
  bool FetchGribFile(const std::string& baseAddress, const std::string& serverFile, const std::string& storedName);
  // Waits for the converter started by FetchGribFile; at the limit its
  // process group is killed. A run that did not start, was killed or ended
  // with another code than 0 or 15 (records whose values do not fit their
  // grid, left out by the store) has failed: its dump and summary are
  // deleted, and ConverterFailure() tells why.
  bool WaitForConverter();
  // Why the last conversion failed: the converter's result text (the last
  // line of its error file), or that it was missing or did not end.
  const std::string& ConverterFailure() const { return converterFailure_; }
  // Why the last download failed, as the file label gives it.
  const std::string& DownloadFailure() const { return downloadFailure_; }
  // Copies "grib.grb" into "GRIBDATA" under the stored name (only a file
  // whose forecast has loaded).
  void ArchiveGribFile();
  // Decompresses source into destination; raises the bzip2 stream errors,
  // and EBZDecompressionError when the output passes GribDecompressedMaxBytes.
  void DecompressFile(const std::string& source, const std::string& destination);
  void ShowStreamProgress(int64_t sourcePosition);

  const std::string& BaseAddress() const { return baseAddress_; }
  const std::string& ServerFile() const { return serverFile_; }
  const std::string& StoredName() const { return storedName_; }

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  std::string baseAddress_;
  std::string serverFile_;
  std::string storedName_;
  std::unique_ptr<sys::ChildProcess> converter_;
  std::string converterFailure_;
  std::string downloadFailure_;
  bool busy_ = false;
};

// Asks, then deletes the dump, its archive copy and the summary and frees
// the forecast store. The archive copy goes only when the stored name is a
// bare file name.
void DeleteGribData();
// True for a name without a slash, a backslash, ".." or control characters.
bool IsBareFileName(const std::string& name);
// The message of a downloaded file that gave no forecast: the file, why, and
// the forecast that is still shown (CurrentGrib's date) or that none is.
std::string GribRefusalText(const std::string& serverFile, const std::string& reason);
// What the program folder holds of the forecast files: nothing; the
// forecast's dump and summary; only the pair a conversion set aside (it did
// not write its dump); a whole new pair beside the set-aside one (the
// program ended before loading it); a dump without its summary (the
// converter ended between the two, or the summary is the loader's pending
// one).
enum class GribFolder { Nothing, Forecast, SetAsideOnly, NewPair, DumpWithoutSummary };
GribFolder WhatGribFolderHolds();
// Puts the forecast that a conversion set aside back when the conversion
// left no whole dump and summary (the program ended during it), and removes
// the temporary files of a converter that did not finish (those with its
// mark only).
void RestoreSetAsideForecast();
// The forecast at start: the dump and summary the last run left. A whole
// new pair beside a set-aside one (the program ended before loading it) is
// kept when it gives a forecast, and its summary then names the file as the
// loader does; one the store refuses gives way to the set-aside pair, and a
// box says what was refused and what is shown.
std::unique_ptr<TGRIBClass> LoadStartForecast();

// At close: the dump, the summary and the converter's error file when
// CleanGrib is set; "grib.grb" always.
void CleanGribWorkFiles();

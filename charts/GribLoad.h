// The GRIB file loader: one of 42 ocean regions is downloaded from the GRIB
// file server, decompressed to "grib.grb", converted by Aeolyx and loaded
// into the forecast store. Also the removal of the GRIB data and the
// clean-up of the work files at close.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The GRIB file server's base address (a setting; its path is "/wind/").
extern std::string GribServerUrl;
// The converter program; "" is "aeolyx" in the program folder, else beside
// the executable.
extern std::string GribConverterFile;
// How long the loader waits for the converter to end.
extern int32_t GribConverterTimeoutMs;

struct GribRegion {
  const char* Text;      // list text
  const char* FileName;  // server file
};
constexpr int32_t GribRegionCount = 42;
extern const GribRegion GribRegions[GribRegionCount];

// The server file of a region; "" for any other index.
std::string GribRegionFileName(int32_t index);
// The converter program to start.
std::string GribConverterPath();

// The state of the loader window: its labels, progress and what is shown.
struct GribLoaderView {
  std::string Label4;   // base address
  std::string Label6;   // selected GRIB file
  std::string Label7;   // stored name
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
  // A click on region index (-1: the list is empty).
  void ListBox1Click(int32_t index);
  void BitBtn3Click();
  // Download, decompression and conversion; false when the download failed.
  bool FetchGribFile(const std::string& baseAddress, const std::string& serverFile,
                     const std::string& storedName);
  // Decompresses source into destination; raises the bzip2 stream errors.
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
};

// Asks, then deletes the dump, its archive copy and the summary and frees
// the forecast store.
void DeleteGribData();

// At close: the dump, the summary and the converter's error file when
// CleanGrib is set; "grib.grb" always.
void CleanGribWorkFiles();

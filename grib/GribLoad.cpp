#include "GribLoad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "core/Datalib.h"
#include "core/EventWait.h"
#include "core/Filelib.h"
#include "core/IniFile.h"
#include "core/MainMessages.h"
#include "core/Paths.h"
#include "core/System.h"
#include "core/TextFile.h"
#include "core/UserPrompt.h"
#include "grib/BZip2.h"
#include "grib/dd_grib.h"

std::string GribConverterFile;
int32_t GribConverterTimeoutMs = 20000;

namespace {

const char* const DumpName = "ZORVANT_grib.dat";
const char* const SummaryName = "ZORVANT_grib.INI";
const char* const GribName = "grib.grb";
const char* const ArchiveFolder = "GRIBDATA";
const char* const ErrorFileName = "error.txt";

std::string InProgramDir(const std::string& name) { return paths::Join(paths::ProgramDir(), name); }

// The name cut before ".bz2" (the whole name when it has none).
std::string CutBz2(const std::string& name) {
  const auto p = name.find(".bz2");
  return p == std::string::npos ? name : name.substr(0, p);
}

void DeleteIfPresent(const std::string& path) {
  if (tf::FileExists(path)) tf::DeleteFile(path);
}

// The loaded forecast's dump and summary are set aside while a new file is
// converted, and put back when the new one is refused.
const char* const AsideSuffix = ".old";
void SetAside(const std::string& path) {
  DeleteIfPresent(path + AsideSuffix);
  if (tf::FileExists(path)) std::rename(path.c_str(), (path + AsideSuffix).c_str());
}
void PutBack(const std::string& path) {
  DeleteIfPresent(path);
  if (tf::FileExists(path + AsideSuffix)) std::rename((path + AsideSuffix).c_str(), path.c_str());
}

// Removes what a converter that did not finish left: the temporary files it
// writes its dump and summary under, the name with the converter's mark and
// six letters or digits ("ZORVANT_grib.dat.~aeolyx-Ab12Cd"). A user's own
// file ("ZORVANT_grib.dat.backup") has no such mark and stays.
const char* const ConverterTemporaryMark = ".~aeolyx-";
void RemoveConverterTemporaries() {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(paths::ProgramDir(), error)) {
    const std::string name = e.path().filename().string();
    for (const char* base : {DumpName, SummaryName}) {
      const std::string marked = std::string(base) + ConverterTemporaryMark;
      if (name.size() != marked.size() + 6 || name.compare(0, marked.size(), marked) != 0) continue;
      if (std::all_of(name.begin() + static_cast<std::ptrdiff_t>(marked.size()), name.end(),
                      [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }) &&
          e.is_regular_file(error) && !e.is_symlink(error))
        found.push_back(e.path().string());
    }
  }
  for (const std::string& path : found) std::remove(path.c_str());
}

// The converter's result text: the last line of its error file, which a
// run ends with (as text only, at most 200 characters).
std::string ConverterResultText() {
  std::string text;
  if (!tf::ReadWholeFile(InProgramDir(ErrorFileName), text, 1u << 20)) return "";
  std::vector<std::string> lines = tf::SplitLines(text);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  if (!lines.empty())
    for (const char c : lines.back())
      if (static_cast<unsigned char>(c) >= 32 && c != 127 && out.size() < 200) out += c;
  return out.empty() ? "" : "converter result " + out;
}

// The converter's result of a run that went on past records whose values do
// not fit their grid: the others are in the dump and the summary.
constexpr int ConverterResultGridMismatch = 15;

// Names the converted file in the summary as the loader does: "data"
// "gribfile", the name the loader gave before the run ("" takes it from the
// pending "download" section), which goes.
void NameConvertedFile(std::string serverFile) {
  const std::string summary = InProgramDir(SummaryName);
  if (!tf::FileExists(summary)) return;
  IniFile ini(summary);
  if (serverFile.empty()) serverFile = ini.ReadString(GribDownloadSection, "gribfile", "");
  if (!serverFile.empty()) ini.WriteString("data", "gribfile", serverFile);
  ini.EraseSection(GribDownloadSection);
  if (ini.Modified()) ini.Save();
}

// Why a write of the decompressed file failed, in words.
std::string WriteErrorWords(int error) {
  if (error == ENOSPC || error == EDQUOT) return "the disk is full";
  if (error == EFBIG) return "no room for the file (the file-size limit is reached)";
  return error != 0 ? std::string(std::strerror(error)) : "a write error";
}

// Why a download failed, in words (the file label keeps the short reason).
std::string DownloadFailureWords(const std::string& reason) {
  if (reason.rfind("HTTP status ", 0) == 0) {
    const std::string code = reason.substr(12);
    if (code == "404" || code == "410") return "the server has no such file (" + reason + ")";
    if (!code.empty() && code[0] == '5') return "the server failed to send the file (" + reason + ")";
    return "the server refused the download (" + reason + ")";
  }
  if (reason == "no answer") return "the server gave no answer";
  if (reason == "empty answer") return "the server sent an empty file";
  if (reason.rfind("larger than ", 0) == 0 || reason.rfind("not complete after ", 0) == 0)
    return "the download is " + reason;
  if (reason.rfind("no data for ", 0) == 0) return "the download stopped (" + reason + ")";
  if (reason == "host not found") return "the server's host is not found";
  if (reason == "no connection") return "no connection to the server";
  if (reason == "cannot write the file") return "the download cannot be written";
  return "the download failed (" + reason + ")";
}

// A new regular file at path, no link followed: an earlier run's file there
// is replaced, anything else (a pipe, a link, a device) refused at once.
std::FILE* CreatePartFile(const std::string& path) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags, 0644);
  struct stat st {};
  if (fd < 0 && errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      ::unlink(path.c_str()) == 0)
    fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) ::close(fd);
  return f;
}

std::string TooLargeText() {
  return "larger than " + std::to_string(GribDecompressedMaxBytes >> 20) + " MB when uncompressed";
}

}  // namespace

const GribRegion GribRegions[GribRegionCount] = {
    {"Pacific - Region Forecast Data (includes Gulf of Alaska data) ", "Pacific.wind.grb.bz2"},                  // 0
    {"Atlantic - West Atlantic (US) Region Forecast Data  ", "Atlantic.wind.grb.bz2"},                           // 1
    {"Canada - East Canada Region Forecast Data  ", "Canada.wind.grb.bz2"},                                      // 2
    {"Caribbean - Caribbean Basin and Gulf of Mexico ", "Caribbean.wind.grb.bz2"},                               // 3
    {"Drake - Drake Passage ", "Drake.wind.grb.bz2"},                                                            // 4
    {"East Atlantic -  East Atlantic Region Forecast Data ", "EastAtlantic.wind.grb.bz2"},                       // 5
    {"Great Lakes - Great Lakes Region Forecast Data  ", "GreatLakes.wind.grb.bz2"},                             // 6
    {"North Europe - North Europe Region Forecast Data  ", "NorthEurope.wind.grb.bz2"},                          // 7
    {"Argentina - Chile, Argentina Region Forecast Data ", "Argentina.wind.grb.bz2"},                            // 8
    {"South Africa - South Africa Region Forecast Data  ", "SouthAfrica.wind.grb.bz2"},                          // 9
    {"Brazil - Brazil Region Forecast Data  ", "Brasil.wind.grb.bz2"},                                           // 10
    {"New Zealand - New Zealand Region Forecast Data ", "NewZealand.wind.grb.bz2"},                              // 11
    {"Mediterranean - Mediterranean Region Forecast Data  ", "Mediterranean.wind.grb.bz2"},                      // 12
    {"Scandinavia - Scandinavia Region Forecast Data  ", "Scandinavia.wind.grb.bz2"},                            // 13
    {"Barents - Barents Sea Region Forecast Data  ", "Barents.wind.grb.bz2"},                                    // 14
    {"Baffin - Baffin Bay Region Forecast Data  ", "Baffin.wind.grb.bz2"},                                       // 15
    {"WAlaska - West Alaska Region Forecast Data  ", "WAlaska.wind.grb.bz2"},                                    // 16
    {"Vancouver - Vancouver Region Forecast Data  ", "Vancouver.wind.grb.bz2"},                                  // 17
    {"Central N Pacific - Central North Pacific Region Forecast Data  ", "CentralNPacific.wind.grb.bz2"},        // 18
    {"Central S Pacific - Central South Pacific Region Forecast Data  ", "CentralSPacific.wind.grb.bz2"},        // 19
    {"S S Pacific - South Pacific Region Forecast Data  ", "SSPacific.wind.grb.bz2"},                            // 20
    {"Central Pacific - Central Pacific Region Forecast Data  ", "CentralPacific.wind.grb.bz2"},                 // 21
    {"Chile Peru - Chile and Peru Region Forecast Data  ", "ChilePeru.wind.grb.bz2"},                            // 22
    {"Central America - Central America Region Forecast Data  ", "CentralAmerica.wind.grb.bz2"},                 // 23
    {"S S Atlantic - South Atlantic Region Forecast Data  ", "SSAtlantic.wind.grb.bz2"},                         // 24
    {"Madagascar - Madagascar Region Forecast Data  ", "Madagascar.wind.grb.bz2"},                               // 25
    {"Indian - Indian Region Forecast Data  ", "Indian.wind.grb.bz2"},                                           // 26
    {"N Indian - North Indian Region Forecast Data ", "NIndian.wind.grb.bz2"},                                   // 27
    {"WKergelen - West Kergelen Region Forecast Data ", "WKergelen.wind.grb.bz2"},                               // 28
    {"Kergelen - Kergelen Region Forecast Data  ", "Kergelen.wind.grb.bz2"},                                     // 29
    {"S Australia - South Australia Region Forecast Data  ", "SAustralia.wind.grb.bz2"},                         // 30
    {"Indonesia Australia - Indonesia and Australia Region Forecast Data ", "IndonesiaAustralia.wind.grb.bz2"},  // 31
    {"Indonesia New Zealand - Indonesia and New Zealand Region Forecast Data ",
     "IndonesiaNewZealand.wind.grb.bz2"},                                                            // 32
    {"China - China Region Forecast Data  ", "China.wind.grb.bz2"},                                  // 33
    {"W Pacific - West Pacific Region Forecast Data  ", "WPacific.wind.grb.bz2"},                    // 34
    {"N Japan - North Japan Region Forecast Data ", "NJapan.wind.grb.bz2"},                          // 35
    {"TasmanSea -Tasman Sea 30-50S, 140-180E ", "TasmanSea.wind.grb.bz2"},                           // 36
    {"DaimlerChrysler - 60-10N, 75-0W ", "DaimlerChrysler.wind.grb.bz2"},                            // 37
    {"CapeTownRio - 20-30S, 48W-25E ", "CapeTownRio.wind.grb.bz2"},                                  // 38
    {"SydneyHobart - 2-44S, 146-155E ", "SydneyHobart.wind.grb.bz2"},                                // 39
    {"NewportBermuda - 42-32N, 74-64W ", "NewportBermuda.wind.grb.bz2"},                             // 40
    {"Central Atlantic - Central Atlantic Region Forecast Data  ", "CentralAtlantic.wind.grb.bz2"},  // 41
};

std::string GribRegionFileName(int32_t index) {
  if (index < 0 || index >= GribRegionCount) return "";
  return GribRegions[index].FileName;
}

std::string GribBaseAddress() {
  std::string host = GribServerHost;
  while (!host.empty() && host.back() == '/') host.pop_back();
  const bool hasScheme = host.rfind("http://", 0) == 0 || host.rfind("https://", 0) == 0;
  return (hasScheme ? "" : "http://") + host + "/wind/";
}

std::string GribConverterPath() {
  if (!GribConverterFile.empty()) return GribConverterFile;
  const std::string inProgramDir = InProgramDir("aeolyx");
  if (tf::FileExists(inProgramDir) && ::access(inProgramDir.c_str(), X_OK) == 0) return inProgramDir;
  return paths::ExecutableDir() + "aeolyx";
}

std::vector<std::string> GribConverterArguments() {
  return {GribName, "-q", "-d", "all", "-text", "-ini", "-o", DumpName};
}

sys::StartOptions GribConverterOptions() {
  sys::StartOptions options;
  options.hidden = true;  // QT_QPA_PLATFORM=offscreen
  options.workingDir = paths::ProgramDir();
  // The converter writes its summary and error file into the folder it is told.
  options.environment = {"ZORVANT_PROGRAM_DIR=" + paths::ProgramDir()};
  options.ownProcessGroup = true;
  return options;
}

void GribLoaderLogic::FormCreate() {
  serverFile_.clear();
  storedName_.clear();
  baseAddress_ = GribBaseAddress();
  View.Label4 = baseAddress_;
  View.Label6 = serverFile_;
  View.Label7 = storedName_;
  SendMainMessage(MsgGribLabelOff);
  Changed();
}

void GribLoaderLogic::FormDestroy() { SendMainMessage(MsgGribLabelOn); }

void GribLoaderLogic::BitBtn3Click() {
  View.CloseVisible = true;
  View.ButtonsVisible = false;
  View.ListVisible = true;
  View.ListEnabled = true;
  View.Progress = 0;
  FormCreate();
}

void GribLoaderLogic::ListBox1Click(int32_t index) {
  ewait::ReentryGuard guard(busy_);
  if (!guard.entered()) return;
  View.Label4 = baseAddress_;
  View.Label6 = "none";
  View.Label7 = "none";
  View.Progress = 0;
  serverFile_.clear();
  storedName_.clear();
  if (index < 0 || index >= GribRegionCount) {
    Changed();
    return;
  }
  View.ListEnabled = false;
  View.CloseEnabled = false;
  serverFile_ = GribRegionFileName(index);
  storedName_ = CutBz2(serverFile_);
  Changed();

  bool fetched = false;
  try {
    fetched = FetchGribFile(baseAddress_, serverFile_, storedName_);
  } catch (const std::exception& e) {
    // A corrupt download: report it and let the user choose again or close.
    View.Label7 = "error";
    View.ListEnabled = true;
    View.CloseEnabled = true;
    Changed();
    prompt::Error(GribRefusalText(serverFile_, e.what()));
    return;
  }
  if (!fetched) {
    // Nothing arrived: the loaded forecast and its files stay as they are.
    View.ListVisible = true;
    View.ListEnabled = true;
    View.CloseEnabled = true;
    Changed();
    prompt::Error(GribRefusalText(serverFile_, DownloadFailureWords(downloadFailure_)));
    return;
  }
  sys::Beep();
  const bool converted = WaitForConverter();

  // Only a run that succeeded leaves a summary to name the file in; the name
  // given before the run goes, so that no later run by hand inherits it.
  NameConvertedFile(serverFile_);
  View.Label10 = "GRIB : " + serverFile_ + " downloaded.";
  View.Label11.clear();
  View.ListVisible = false;
  Changed();

  // A file that gives no forecast (a failed or refused conversion, no usable
  // wind, too many values) leaves the earlier forecast and its files.
  std::unique_ptr<TGRIBClass> loaded;
  if (converted) loaded = std::make_unique<TGRIBClass>(InProgramDir(DumpName), true);
  if (loaded && loaded->Count() > 0) {
    CurrentGrib = std::move(loaded);
    DeleteIfPresent(InProgramDir(DumpName) + AsideSuffix);
    DeleteIfPresent(InProgramDir(SummaryName) + AsideSuffix);
    ArchiveGribFile();
    View.Label11 = "Nr of records in GRIB = " + std::to_string(CurrentGrib->Count());
    GribAvailable = true;
  } else {
    loaded.reset();
    if (!storedName_.empty()) {  // FetchGribFile set them aside
      PutBack(InProgramDir(DumpName));
      PutBack(InProgramDir(SummaryName));
    }
    View.Label9 = "Not stored (no forecast):";
    View.Label11 = "Nr of records in GRIB =  not available";
  }
  View.ButtonsVisible = true;
  View.CloseEnabled = true;
  Changed();
  // The store tells its own refusals; the converter's are told here.
  if (!converted) prompt::Error(GribRefusalText(serverFile_, converterFailure_));
}

bool GribLoaderLogic::FetchGribFile(const std::string& baseAddress, const std::string& serverFile,
                                    const std::string& storedName) {
  converter_.reset();
  downloadFailure_.clear();
  const std::string download = InProgramDir(serverFile);
  DownloadOptions options;
  options.maxBytes = GribDownloadMaxBytes;
  std::string reason = "no file name";
  if (serverFile.empty() || !DownloadUrlToFile(baseAddress + serverFile, download, options, reason)) {
    downloadFailure_ = reason;
    View.Label6 = "error: " + reason;
    View.Label7 = "error";
    Changed();
    return false;
  }
  View.Label6 = serverFile;
  Changed();
  if (storedName.empty()) return true;

  const std::string grib = InProgramDir(GribName);
  DeleteIfPresent(grib);
  try {
    DecompressFile(download, grib);
  } catch (...) {
    DeleteIfPresent(download);
    throw;
  }
  if (tf::FileExists(grib)) View.Label7 = storedName;
  DeleteIfPresent(download);
  Changed();

  // The previous forecast's files are never read as the new conversion's,
  // nor an earlier run's error file as this one's.
  SetAside(InProgramDir(DumpName));
  SetAside(InProgramDir(SummaryName));
  DeleteIfPresent(InProgramDir(ErrorFileName));
  // Named before the run, so that a conversion that outlives the program
  // leaves a summary naming its file.
  IniFile pending(InProgramDir(SummaryName));
  pending.WriteString(GribDownloadSection, "gribfile", serverFile);
  pending.Save();
  const std::string program = GribConverterPath();
  if (tf::FileExists(program)) converter_ = sys::StartChild(program, GribConverterArguments(), GribConverterOptions());
  Changed();
  return true;
}

void GribLoaderLogic::ArchiveGribFile() {
  const std::string archive = InProgramDir(ArchiveFolder);
  if (storedName_.empty()) return;
  if (tf::DirectoryExists(archive)) {
    // The window tells a failed copy; an older copy of the same name is not
    // this file.
    const bool copied = CopyFileChecked(InProgramDir(GribName), paths::Join(archive, storedName_), true, false);
    View.Label9 = copied ? "Stored in GRIBDATA folder:" : "Not stored (the copy failed):";
  } else {
    View.Label9 = "Stored in PROGRAM folder:";
  }
  Changed();
}

bool GribLoaderLogic::WaitForConverter() {
  bool ok = false;
  converterFailure_.clear();
  if (converter_) {
    sys::ChildProcess& child = *converter_;
    if (ewait::WaitUntil([&child] { return child.Finished(); }, GribConverterTimeoutMs)) {
      const int code = child.ExitCode();
      ok = code == 0 || code == ConverterResultGridMismatch;
      if (!ok) {
        converterFailure_ = ConverterResultText();
        if (converterFailure_.empty()) converterFailure_ = "the converter ended with result " + std::to_string(code);
      }
    } else {
      child.KillGroup();
      converterFailure_ =
          "the converter did not end within " + std::to_string((GribConverterTimeoutMs + 999) / 1000) + " s";
    }
    converter_.reset();
  } else {
    converterFailure_ = "the converter " + GribConverterPath() + " is missing";
  }
  if (!ok) {
    // Whatever a failed run left is not a forecast.
    DeleteIfPresent(InProgramDir(DumpName));
    DeleteIfPresent(InProgramDir(SummaryName));
    RemoveConverterTemporaries();
  }
  return ok;
}

void GribLoaderLogic::DecompressFile(const std::string& source, const std::string& destination) {
  std::ifstream in(source, std::ios::binary);
  if (!in) throw EStreamError("Cannot open file \"" + source + "\"");
  in.seekg(0, std::ios::end);
  View.ProgressMax = static_cast<int64_t>(in.tellg());
  in.seekg(0, std::ios::beg);

  // Written beside the destination and renamed over it when whole.
  const std::string part = destination + ".part";
  std::FILE* out = CreatePartFile(part);
  if (!out) {
    const std::string why = errno == EEXIST ? ": something that is not a file stands at \"" + part + "\"" : "";
    throw EStreamError("Cannot create file \"" + destination + "\"" + why);
  }
  try {
    TBZDecompressionStream bz(in, GribDecompressedMaxBytes);
    bz.OnProgress = [this](TCustomBZip2Stream& s) { ShowStreamProgress(s.StreamPosition()); };
    std::vector<char> block(65536);
    // The window keeps painting while a large file is decompressed.
    auto due = std::chrono::steady_clock::now();
    for (;;) {
      const int64_t n = bz.Read(block.data(), static_cast<int64_t>(block.size()));
      if (n == 0) break;
      if (const auto now = std::chrono::steady_clock::now(); now >= due) {
        ewait::ProcessEvents();
        due = now + std::chrono::milliseconds(50);
      }
      errno = 0;
      if (std::fwrite(block.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n))
        throw EBZDecompressionError(BZip2ErrorText(BZ_IO_ERROR, WriteErrorWords(errno)));
    }
  } catch (const EBZDecompressionError& e) {
    std::fclose(out);
    std::remove(part.c_str());
    // The stream's own limit is the bound.
    if (e.what() == BZip2ErrorText(BZ_OUTBUFF_FULL)) throw EBZDecompressionError(TooLargeText());
    throw;
  } catch (...) {
    std::fclose(out);
    std::remove(part.c_str());
    throw;
  }
  const bool closed = std::fclose(out) == 0;
  if (!closed || std::rename(part.c_str(), destination.c_str()) != 0) {
    const int error = errno;
    std::remove(part.c_str());
    throw EBZDecompressionError(BZip2ErrorText(BZ_IO_ERROR, WriteErrorWords(error)));
  }
}

void GribLoaderLogic::ShowStreamProgress(int64_t sourcePosition) {
  View.Progress = sourcePosition;
  Changed();
}

void DeleteGribData() {
  if (!CurrentGrib) {
    prompt::Warning("No GRIB data");
    return;
  }
  if (!prompt::AskYesNoDestructive("Delete GRIB data in case of malfunction,\r\rcontinue ?")) return;
  std::string stored = "none";
  if (!CurrentGrib->GribFileName().empty()) stored = CutBz2(CurrentGrib->GribFileName());
  const std::string dump = CurrentGrib->DumpFileName();
  DeleteIfPresent(dump);
  // The name comes from the summary file: only a bare name inside the archive.
  if (IsBareFileName(stored)) DeleteIfPresent(paths::Join(InProgramDir(ArchiveFolder), stored));
  DeleteIfPresent(paths::ChangeFileExt(dump, ".INI"));
  CurrentGrib.reset();
  GribAvailable = false;
}

bool IsBareFileName(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos) return false;
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 32 || u == 127) return false;
  }
  return true;
}

void CleanGribWorkFiles() {
  if (CleanGrib != 0) {
    DeleteIfPresent(InProgramDir(DumpName));
    DeleteIfPresent(InProgramDir(SummaryName));
    DeleteIfPresent(InProgramDir("error.txt"));
  }
  DeleteIfPresent(InProgramDir(GribName));
}

std::string GribRefusalText(const std::string& serverFile, const std::string& reason) {
  return "GRIB : " + serverFile + " not loaded: " + reason + ".\r\r" + GribShownText(CurrentGrib.get());
}

GribFolder WhatGribFolderHolds() {
  const std::string dump = InProgramDir(DumpName);
  const std::string summary = InProgramDir(SummaryName);
  const bool aside = tf::FileExists(dump + AsideSuffix);
  if (!tf::FileExists(dump)) return aside ? GribFolder::SetAsideOnly : GribFolder::Nothing;
  // The converter writes its summary after its dump; until then the summary
  // is the loader's pending one, without "grib".
  IniFile ini;
  const bool summarised = tf::FileExists(summary) && ini.Load(summary, false) && ini.ValueExists("grib", "nrec");
  if (!summarised) return GribFolder::DumpWithoutSummary;
  return aside ? GribFolder::NewPair : GribFolder::Forecast;
}

void RestoreSetAsideForecast() {
  RemoveConverterTemporaries();
  const std::string dump = InProgramDir(DumpName);
  const std::string summary = InProgramDir(SummaryName);
  const GribFolder holds = WhatGribFolderHolds();
  // A conversion that did not finish gives way to the forecast it set aside.
  if (holds == GribFolder::SetAsideOnly || (holds == GribFolder::DumpWithoutSummary && tf::FileExists(dump + AsideSuffix))) {
    PutBack(dump);
    PutBack(summary);
  }
}

std::unique_ptr<TGRIBClass> LoadStartForecast() {
  const std::string dump = InProgramDir(DumpName);
  const std::string summary = InProgramDir(SummaryName);
  RestoreSetAsideForecast();
  const GribFolder holds = WhatGribFolderHolds();
  // A dump without its summary gives no forecast.
  if (holds == GribFolder::Nothing || holds == GribFolder::DumpWithoutSummary) return nullptr;
  if (holds == GribFolder::Forecast) {
    // A conversion that outlived the program with nothing set aside still
    // names its file as the loader would.
    NameConvertedFile("");
    return std::make_unique<TGRIBClass>(dump, true);
  }
  // A whole new pair beside the set-aside one: the program ended before it
  // was loaded. It is kept only when it gives a forecast, and then named as
  // the loader names it.
  auto fresh = std::make_unique<TGRIBClass>(dump, false);
  fresh->LoadFromFile(false);
  if (fresh->Count() > 0) {
    DeleteIfPresent(dump + AsideSuffix);
    DeleteIfPresent(summary + AsideSuffix);
    NameConvertedFile("");
    return fresh;
  }
  const std::string name = fresh->GribFileName();
  const std::string refusal = fresh->Refusal();
  fresh.reset();
  PutBack(dump);
  PutBack(summary);
  auto earlier = std::make_unique<TGRIBClass>(dump, false);
  earlier->LoadFromFile(false);
  prompt::Error("GRIB : the forecast converted last (" + name + ") is not loaded:\r" + refusal + "\r\r" +
                GribShownText(earlier.get()));
  return earlier;
}

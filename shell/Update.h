// The version check at start-up, the auxiliary files kept up to date from the
// update site, the offer of a newer release through the updater, and the
// download of a missing GRIB converter. No widgets: the main window shows the
// results; every message goes through the prompt seam.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/Filelib.h"
#include "core/WWWUpdateRec.h"

// The local copy of the version file in the program folder.
extern const std::string LocalVersionFile;  // "internet_version.ini"
// The converter's file name, local and on the site.
extern const std::string ConverterProgram;  // "aeolyx"
// Limits of the version file (under 1 kB) and of the auxiliary files (the
// sounds and the default chart): short, so that three silent or trickling
// sites hold the start-up well under a minute.
extern DownloadOptions VersionDownloadOptions;
extern DownloadOptions AuxiliaryDownloadOptions;
// Limits of the converter download at start-up: as short, so that a silent or
// trickling site holds the start-up for at most totalMs.
extern DownloadOptions ConverterDownloadOptions;
// Limits of the updater download after "Yes" to the update question (the
// start-up still runs): as short; the size cap of a program download is
// maxBytes (64 MiB).
extern DownloadOptions UpdateDownloadOptions;

// Checks program folder + name: present, readable, section "zorvant" with a
// non-empty version. Every fault is reported.
bool CheckInternetVersionFile(const std::string& name);
// Fetches the version file from the current site, else site 1, else site 2:
// 0, 1, 2 for the site that delivered a valid file, -1 for none.
int32_t DownloadVersionFile();
// Reads the local version file into u. URL and Updater replace the current
// values only when present and safe (a site address; a bare file name).
void ReadInternetVersionFile(WWWUpdateRec& u);
// Writes URL, Updater and ChartDir back into the local version file, which
// the updater reads; only when it exists.
void WriteInternetVersionFile(const WWWUpdateRec& u);

// A downloaded program: fetched to name + ".download" in the program folder
// (at most UpdateDownloadOptions.maxBytes), its size checked, its detached
// signature (url + name + ".sig") verified against UpdatePublicKey, then
// renamed to name with mode 0700. Any failure deletes both files; false.
// The address and name are copies: events run during the transfers.
bool FetchSignedProgram(std::string url, std::string name, int64_t expectedSize);
// The same with the given limits; a failure says why in reason.
bool FetchSignedProgram(std::string url, std::string name, int64_t expectedSize, const DownloadOptions& options,
                        std::string& reason);

// The result of the start-up check for the main window.
struct VersionCheckResult {
  int32_t site = -1;            // DownloadVersionFile's result
  std::string label;            // wwwLabel's caption ("" untouched)
  std::string hint;             // wwwLabel's hint ("" untouched)
  bool updaterStarted = false;  // the main window is to close
};

// ProgramVersion, parsed from ProgramVersionText when still empty.
const VersionRec& RunningVersion();
// After an update: when the updater file is in the program folder it is
// deleted (true: show "Latest Update"); the leftover version files go too.
bool TakeInstalledUpdate();
// The version check with the auxiliary files and the update offer;
// downloading(true) and (false) frame the updater download, within
// UpdateDownloadOptions, and a failure's box gives its reason.
VersionCheckResult StartupVersionCheck(const std::function<void(bool)>& downloading = {});
// Deletes the updater file and both version files when present.
void DeleteUpdateFiles();
// The converter offer when GribAvailable is clear: a missing GRIBDATA folder,
// the download of a missing converter (expectedSize: the converter built with
// this release), within ConverterDownloadOptions; downloading(true) and
// (false) frame the transfer, and a failure's box gives its reason. Sets and
// returns GribAvailable.
bool OfferConverter(int64_t expectedSize, const std::function<void(bool)>& downloading = {});
// What the window shows while the converter or the updater download runs,
// with its bound.
std::string ConverterDownloadText();
std::string UpdaterDownloadText();

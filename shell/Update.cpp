/*
 * Checks the update sites for a newer release and fetches signed programs into the program folder.
 * StartupVersionCheck drives the main path: up to three sites are tried, the accepted version file
 * is read into UpdateSettings and written back, and a newer version leads through a question to
 * StartUpdater. A program gets its final name only after FetchSignedProgram has matched its size
 * and signature. The updater's name and size go into a record file, by which TakeInstalledUpdate
 * or DeleteUpdateFiles can remove it at a later start. OfferConverter uses the same download path
 * for the GRIB converter.
 */
#include "shell/Update.h"

#include <sys/stat.h>

#include <cstdio>

#include "charts/MapCatalogue.h"
#include "core/Datalib.h"
#include "core/IniFile.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/Signature.h"
#include "core/TextFile.h"
#include "core/UserPrompt.h"
#include "core/unitIsAdmin.h"

// The local name is the same whichever site the file came from, and StartUpdater passes it to the
// updater as its argument.
const std::string LocalVersionFile = "internet_version.ini";
const std::string ConverterProgram = "aeolyx";

// The other limits below start as copies of this one. Objects in one source file are initialised
// from top to bottom, so this definition must stay first. The size limit 64 << 10 is 65536 bytes.
DownloadOptions VersionDownloadOptions = [] {
  DownloadOptions o;
  o.connectTimeoutMs = 5000;
  o.stallMs = 5000;
  o.totalMs = 10000;
  o.maxBytes = 64 << 10;
  return o;
}();

// Takes over the 5 second connect and stall limits, but allows 20 seconds in total.
// DownloadingText shows that total to the user.
DownloadOptions ConverterDownloadOptions = [] {
  DownloadOptions o = VersionDownloadOptions;
  o.totalMs = 20000;
  o.maxBytes = MaxSignedFileBytes;
  return o;
}();

DownloadOptions UpdateDownloadOptions = ConverterDownloadOptions;

DownloadOptions AuxiliaryDownloadOptions = [] {
  DownloadOptions o = VersionDownloadOptions;
  o.totalMs = 15000;
  o.maxBytes = MaxSignedFileBytes;
  return o;
}();

namespace {

const char* const kSection = "zorvant";
const char* const kCheck = "CheckInternetVersionFile:";
const std::string kUpdateCancelled = "Update cancelled, the updater could not be verified or started.";

std::string Dir() { return paths::ProgramDir(); }

std::string Int(int64_t v) { return num::FormatInt(v); }

// Gives -1 for a missing path or anything but a regular file, so a failed lookup never matches a
// recorded or expected size of 0 or more.
int64_t FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

void DeleteIfPresent(const std::string& path) {
  if (tf::FileExists(path)) tf::DeleteFile(path);
}

void DeleteVersionFiles() {
  DeleteIfPresent(Dir() + "internet_version.ini.txt");
  DeleteIfPresent(Dir() + LocalVersionFile);
}

// The version file of one site into the local copy, checked.
bool FetchVersionFile(const std::string& site, const std::string& file) {
  // A failed download returns quietly, and the next site gets its turn. A file that did arrive but
  // is not valid is reported by CheckInternetVersionFile before the next site is tried; each site
  // writes to the same local file.
  if (!DownloadUrlToFile(site + file, Dir() + LocalVersionFile, VersionDownloadOptions)) return false;
  return CheckInternetVersionFile(LocalVersionFile);
}

// Fetches a file the program only reads (a sound, a chart).
bool FetchData(const std::string& url, const std::string& path) {
  return DownloadUrlToFile(url, path, AuxiliaryDownloadOptions);
}

void KeepSoundFile(const WWWUpdateRec& u, const std::string& name, bool withSite) {
  // A sound that is already there is kept and never refreshed. Only the test mode reports a
  // download.
  if (tf::FileExists(Dir() + name)) return;
  if (FetchData(u.url + name, Dir() + name) && TestMode != 0)
    prompt::Info("WAV file " + name + " downloaded" + (withSite ? " from " + u.url : std::string()));
}

void KeepDefaultChart(const WWWUpdateRec& u) {
  const std::string local = WorkingDir + "default.CHT";
  // Only replaces a chart that exists; a missing one is not fetched.
  if (!tf::FileExists(local)) return;
  const int64_t size = FileSize(local);
  const std::string fetched = WorkingDir + "_default.CHT";
  // On site1 the chart is stored with an extra ending, so "default.CHT.pdf" is requested there.
  // This looks at the address after the version file has been read, which may have changed it.
  const std::string remote = u.url + "default.CHT" + (u.url == u.site1 ? ".pdf" : "");
  if (!FetchData(remote, fetched) || !tf::FileExists(fetched)) {
    if (TestMode != 0) prompt::Info("No version file downloaded, check the internet connection");
    return;
  }
  // Equal size counts as unchanged. A chart of another size replaces the old one only if it passes
  // the chart check.
  if (FileSize(fetched) == size) {
    tf::DeleteFile(fetched);
  } else if (CheckChartFile(fetched)) {
    // Copied through a temporary file and renamed over the old chart: a
    // failed copy leaves the old one in place.
    CopyFileChecked(fetched, local);
  } else {
    tf::DeleteFile(fetched);
  }
}

std::string RecordPath() { return Dir() + UpdaterRecordFile; }

// Notes the verified updater (name and size) so that a later start deletes
// that file and no other.
bool RecordUpdater(const std::string& name) {
  // The size is stored as text and compared as text later. The file must already be under its
  // final name, or the size noted would be -1.
  IniFile ini;
  ini.WriteString("updater", "name", name);
  ini.WriteString("updater", "size", Int(FileSize(Dir() + name)));
  tf::MayReplace(RecordPath());  // this program's own record, made anew
  return ini.SaveAs(RecordPath());
}

// Deletes the recorded updater when it is still the file that was recorded,
// and the record; true when the updater was deleted.
bool DeleteRecordedUpdater() {
  // No record means that no updater was started, or that it has been dealt with.
  if (!tf::FileExists(RecordPath())) return false;
  IniFile ini(RecordPath());
  const std::string name = ini.ReadString("updater", "name", "");
  const std::string size = ini.ReadString("updater", "size", "");
  bool deleted = false;
  // With a recorded size of 20480, a file of 20480 bytes is deleted and one of 20481 bytes stays.
  // The name is tested again because the record is an ordinary file on disk, and the test for 0 or
  // more keeps a missing file from matching a recorded -1.
  if (IsUpdaterName(name) && FileSize(Dir() + name) >= 0 && Int(FileSize(Dir() + name)) == size)
    deleted = tf::DeleteFile(Dir() + name);
  // The record goes in either case, so it is judged only once.
  tf::DeleteFile(RecordPath());
  return deleted;
}

// FetchSignedProgram framed by downloading(true) and (false).
bool FetchShown(std::string url, std::string name, int64_t expectedSize, const DownloadOptions& options,
                const std::function<void(bool)>& downloading, std::string& reason) {
  // The callback is optional. It is called with false after a failure too, so the notice does not
  // stay on the window.
  if (downloading) downloading(true);
  const bool fetched = FetchSignedProgram(std::move(url), std::move(name), expectedSize, options, reason);
  if (downloading) downloading(false);
  return fetched;
}

// The notice while a download runs, with its bound.
std::string DownloadingText(const std::string& what, const DownloadOptions& options) {
  // The total is in milliseconds: 20000 gives "at most 20 s".
  return "downloading " + what + " (at most " + Int(options.totalMs / 1000) + " s) ...";
}

// A failure's box text with its reason, when there is one.
std::string WithReason(const std::string& text, const std::string& reason) {
  return reason.empty() ? text : text + "\r\r" + reason;
}

// Downloads, verifies and starts the updater; true when it runs.
bool StartUpdater(WWWUpdateRec& u, const std::function<void(bool)>& downloading, std::string& reason) {
  // The name can come from the settings or the version file, so it is tested before any download.
  if (!IsUpdaterName(u.updater)) return false;
  if (!FetchShown(u.url, u.updater, u.upd_size, UpdateDownloadOptions, downloading, reason)) return false;
  const std::string program = Dir() + u.updater;
  // The record is written before the start. If that fails, the program is deleted at once, because
  // no later start could recognise it as the updater.
  if (!RecordUpdater(u.updater)) {
    tf::DeleteFile(program);
    return false;
  }
  u.updating = true;
  sys::StartOptions options;
  options.workingDir = Dir();
  const sys::StartResult r = sys::StartProgram(program, {LocalVersionFile}, options);
  if (!r.started) {
    // A start that fails is undone completely: the flag, the program file and its record.
    u.updating = false;
    DeleteRecordedUpdater();
    return false;
  }
  DelayMs(500);
  return true;
}

}  // namespace

// Accepts a file that loads, has the section and has a non-empty version; the other keys may be
// missing. Each refusal is shown to the user, also outside test mode.
bool CheckInternetVersionFile(const std::string& name) {
  const std::string path = Dir() + name;
  if (!tf::FileExists(path)) {
    prompt::Info(std::string(kCheck) + "\rNo version file <" + name + "> downloaded, check the internet connection");
    return false;
  }
  IniFile ini;
  if (!ini.Load(path)) {
    prompt::Info(name + "\r" + kCheck + "\r" + "Can not access the version file, contact your dealer");
    return false;
  }
  if (!ini.SectionExists(kSection)) {
    prompt::Info(name + "\r" + kCheck + "\r" + "[zorvant] section missing, contact your dealer");
    return false;
  }
  if (ini.ReadString(kSection, "version", "").empty()) {
    prompt::Info(name + "\r" + kCheck + "\r" + "key=empty, contact your dealer");
    return false;
  }
  if (TestMode != 0) prompt::Info(std::string(kCheck) + "\rvalid version file <" + name + ">");
  return true;
}

int32_t DownloadVersionFile() {
  const WWWUpdateRec& u = UpdateSettings;
  // The order is the order of preference, and the index is the return value: 0 for the current
  // site, 1 and 2 for the alternatives, -1 when none delivered a valid file. StartupVersionCheck
  // relies on these numbers.
  const std::pair<std::string, std::string> sites[3] = {
      {u.url, u.versionfile}, {u.site1, u.versionfile1}, {u.site2, u.versionfile2}};
  for (int32_t i = 0; i < 3; ++i) {
    if (FetchVersionFile(sites[i].first, sites[i].second)) {
      if (TestMode != 0)
        prompt::Info("URL used : " + sites[i].first + "\r" + "version file : <" + LocalVersionFile + "> available");
      return i;
    }
  }
  if (TestMode != 0) prompt::Info("no version file downloaded, check the network connection");
  return -1;
}

void ReadInternetVersionFile(WWWUpdateRec& u) {
  // Missing keys become empty texts or 0. The address and the updater's name differ: when they are
  // absent, the values already in u remain.
  IniFile ini(Dir() + LocalVersionFile);
  u.version = ini.ReadString(kSection, "version", "");
  u.date = ini.ReadString(kSection, "date", "");
  u.prog_size = ini.ReadInteger(kSection, "prog_size", 0);
  u.man_size = ini.ReadInteger(kSection, "man_size", 0);
  u.upd_size = ini.ReadInteger(kSection, "upd_size", 0);
  u.chartdir = ini.ReadString(kSection, "ChartDir", "");
  // Outside input: a site address is saved into the settings, and the
  // updater's name is joined to the program folder. A name of a file the
  // program owns means there is no updater.
  const std::string url = ini.ReadString(kSection, "URL", "");
  if (IsUpdateSiteAddress(url)) u.url = url;
  const std::string updater = ini.ReadString(kSection, "Updater", "");
  if (IsUpdaterName(updater)) u.updater = updater;
  else if (!updater.empty()) u.updater.clear();
}

void WriteInternetVersionFile(const WWWUpdateRec& u) {
  const std::string path = Dir() + LocalVersionFile;
  // Only completes a file that was downloaded; it does not create one. The file then holds the
  // address and updater name actually accepted, and this installation's chart folder.
  if (!tf::FileExists(path)) return;
  IniFile ini(path);
  ini.WriteString(kSection, "URL", u.url);
  ini.WriteString(kSection, "Updater", u.updater);
  ini.WriteString(kSection, "ChartDir", ChartDir);
  ini.Save();
}

bool FetchSignedProgram(std::string url, std::string name, int64_t expectedSize) {
  // For callers that need only the outcome: the reason is dropped and the updater's limits apply.
  std::string reason;
  return FetchSignedProgram(std::move(url), std::move(name), expectedSize, UpdateDownloadOptions, reason);
}

bool FetchSignedProgram(std::string url, std::string name, int64_t expectedSize, const DownloadOptions& options,
                        std::string& reason) {
  reason.clear();
  // The name is joined to both the address and the program folder, so only a bare program name is
  // let through.
  if (!IsBareProgramName(name)) {
    reason = "not a program name";
    return false;
  }
  const std::string target = Dir() + name;
  // The download waits under a name of its own until all checks have passed. A failed attempt
  // therefore leaves an existing program untouched.
  const std::string holding = target + ".download";
  const std::string signature = target + ".sig";
  bool ok = DownloadUrlToFile(url + name, holding, options, reason);
  // The size must match exactly. A version file without upd_size gives 0, so any updater with
  // content is then refused.
  if (ok && FileSize(holding) != expectedSize) {
    reason = "the file has " + Int(FileSize(holding)) + " bytes, not " + Int(expectedSize);
    ok = false;
  }
  DownloadOptions sigOptions = options;
  // The signature file may have at most 64 bytes; the time limits stay those of the program.
  sigOptions.maxBytes = 64;
  if (ok && !DownloadUrlToFile(url + name + ".sig", signature, sigOptions, reason)) {
    reason = "its signature: " + reason;
    ok = false;
  }
  // Checked on the holding file, so unverified content never appears under the program's name.
  if (ok && !VerifyDetachedSignature(holding, signature, UpdatePublicKey)) {
    reason = "its signature does not match";
    ok = false;
  }
  if (ok) {
    DeleteIfPresent(target);
    // Both files are in the same folder, so this is a plain rename. Mode 0700 makes the program
    // executable for its owner only; if that fails, the program is removed again.
    ok = std::rename(holding.c_str(), target.c_str()) == 0 && ::chmod(target.c_str(), 0700) == 0;
    if (!ok) {
      reason = "cannot write the file";
      DeleteIfPresent(target);
    }
  }
  // The holding file and the signature are removed on success and on failure alike.
  DeleteIfPresent(holding);
  DeleteIfPresent(signature);
  return ok;
}

const VersionRec& RunningVersion() {
  // Parses on first use, so callers need not depend on StartupSequence::Create having run.
  if (ProgramVersion.VersionText.empty()) ParseVersionText(ProgramVersionText, ProgramVersion);
  return ProgramVersion;
}

bool TakeInstalledUpdate() {
  // True only if the recorded updater was still there unchanged and could be deleted. The caller
  // takes that as an installed update.
  const bool installed = DeleteRecordedUpdater();
  DeleteVersionFiles();
  return installed;
}

VersionCheckResult StartupVersionCheck(const std::function<void(bool)>& downloading) {
  WWWUpdateRec& u = UpdateSettings;
  VersionCheckResult r;
  // Asked for even when the automatic check is off, because the test report below shows it.
  const bool admin = AdminRightsProbe();
  if (u.automatic) {
    if (!admin) {
      u.checked = false;
      r.label = "internet not checked";
      r.hint = "version check failed on Administrator Rights";
      prompt::Warning("No admin rights, re-start " + ProgramName + " program with administrator rights");
    } else {
      r.site = DownloadVersionFile();
      // When all three sites fail the function returns below without a label, so the window shows
      // no text about the check.
      u.checked = r.site != -1;
    }
  }
  if (TestMode != 0) {
    prompt::Info("www ERR=" + Int(r.site) + "\r" + "internet automat = " + (u.automatic ? "true" : "false") + "\r" +
                 "internet checked = " + (u.checked ? "true" : "false") + "\r" +
                 (admin ? "administrator rights" : "no administrator rights"));
  }
  if (!u.automatic || !u.checked) return r;

  r.label = "internet checked";
  // An alternative site that answered becomes the current one, for the downloads below and for the
  // converter offer. Site 0 is the current one already.
  if (r.site == 1) {
    u.url = u.site1;
    u.versionfile = u.versionfile1;
  } else if (r.site == 2) {
    u.url = u.site2;
    u.versionfile = u.versionfile2;
  }
  if (TestMode != 0) r.hint = "version check done at " + u.url;
  // Reading comes first, since it may change the address and the updater's name that are then
  // written back and used below.
  ReadInternetVersionFile(u);
  WriteInternetVersionFile(u);

  KeepSoundFile(u, "ql880.wav", false);
  KeepSoundFile(u, "AISALARM.WAV", true);
  KeepDefaultChart(u);

  // From here on a return means that no update is offered. An equal version with another date goes
  // on to the comparison, which then decides.
  if (u.version.empty() || u.date.empty()) return r;
  if (u.version == ProgramVersionText && u.date == ReleaseDate) return r;
  VersionRec latest;
  if (!ParseVersionText(u.version, latest)) return r;
  // Assigned only after successful parsing, so an unreadable version text leaves the old value in
  // place.
  UpdateVersion = latest;
  // Called for its effect: ProgramVersion must be parsed before the two are compared.
  RunningVersion();
  if (!IsOlderVersion(ProgramVersion, UpdateVersion)) return r;
  const std::string question = "Current version:\r    " + ProgramVersion.VersionText + " (" + ReleaseDate + ")" + "\r" +
                               "\r" + "Latest internet version:" + "\r" + "    " + UpdateVersion.VersionText + " (" +
                               u.date + ")" + "\r" + "\r" + "Do you want to update ?";
  if (!prompt::AskYesNo(question)) return r;
  std::string reason;
  r.updaterStarted = StartUpdater(u, downloading, reason);
  if (!r.updaterStarted) prompt::Warning(WithReason(kUpdateCancelled, reason));
  return r;
}

void DeleteUpdateFiles() {
  // Must not run while a started updater is still needed; the start-up sequence therefore ends
  // before this step in that case.
  DeleteRecordedUpdater();
  DeleteVersionFiles();
}

std::string UpdaterDownloadText() { return DownloadingText("the update", UpdateDownloadOptions); }

std::string ConverterDownloadText() { return DownloadingText("the GRIB converter", ConverterDownloadOptions); }

bool OfferConverter(int64_t expectedSize, const std::function<void(bool)>& downloading) {
  // The converter needs this folder, which CheckGribConverter has tried to create; if it is
  // missing, a download would be of no use.
  if (!tf::DirectoryExists(Dir() + "GRIBDATA")) {
    prompt::Warning("Missing GRIBDATA directory in program root.\rCheck write permissions on disk, GRIB disabled.");
    GribAvailable = false;
    return false;
  }
  bool available = false;
  std::string reason;
  // Asks only when no converter file is there. The address is the one StartupVersionCheck may have
  // switched to, and the expected size is that of the converter built with this release.
  if (!tf::FileExists(Dir() + ConverterProgram)) {
    const prompt::Answer a = prompt::Ask(
        prompt::Kind::Warning, "GRIB converter aeolyx.exe missing in program root.\rDownload from ZORVANT site ?",
        prompt::Yes | prompt::No, "Warning");
    if (a == prompt::Answer::Yes)
      available =
          FetchShown(UpdateSettings.url, ConverterProgram, expectedSize, ConverterDownloadOptions, downloading, reason);
  }
  if (!available)
    prompt::Warning(WithReason("GRIB converter download failed.\rCheck installation, GRIB disabled.", reason));
  // Flag and return value are the same, so the caller can set the menu command directly from the
  // result.
  GribAvailable = available;
  return available;
}

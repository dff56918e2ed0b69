/*
 * Holds the program-wide state of the update check and decides which names and addresses its
 * settings may use. An updater name must pass two tests, joined in IsUpdaterName: it is a plain
 * file name, and it is not one of the program's own files.
 */
#include "WWWUpdateRec.h"

#include "Paths.h"

const std::string UpdateSite1 = ZORVANT_UPDATE_SITE1;
const std::string UpdateSite2 = ZORVANT_UPDATE_SITE2;
const std::string RetiredUpdateMarker = ZORVANT_RETIRED_UPDATE_MARKER;

WWWUpdateRec UpdateSettings;

const char* const kDefaultUpdater = "zorvantupdater.exe";

VersionRec ProgramVersion;
VersionRec UpdateVersion;

std::string UpdatePublicKey = ZORVANT_UPDATE_PUBLIC_KEY;

// Path separators and colons are outside the accepted set, so a name that passes cannot lead out
// of the folder it is joined to. The ranges are spelled out so that the locale plays no part.
bool IsBareProgramName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

const char* const UpdaterRecordFile = "updater.record";

namespace {
// Folds ASCII letters only; other bytes stay as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
}  // namespace

// Both sides are lowered because the list itself has mixed case: "Grib.GRB" matches "grib.grb".
bool IsOwnedProgramFile(const std::string& name) {
  static const char* const owned[] = {"zorvant",
                                      "zorvant.ini",
                                      "zorvant-sftp",
                                      "aeolyx",
                                      "zorvantMySQL.ini",
                                      "ZORVANT_polar.dat",
                                      "ZORVANT_AIS.log",
                                      "ZORVANT_grib.dat",
                                      "ZORVANT_grib.INI",
                                      "maps.ini",
                                      "sentence.ini",
                                      "internet_version.ini",
                                      "internet_version.ini.txt",
                                      "current_version.ini",
                                      "grib.grb",
                                      "grib_dump.txt",
                                      "sendGPS.log",
                                      "receiveGPS.log",
                                      "ql880.wav",
                                      "AISALARM.WAV",
                                      "error.txt",
                                      UpdaterRecordFile};
  const std::string n = Lower(name);
  // The executable's real name is asked for on each call, so a renamed program still owns itself
  // and its settings: "boat.exe" also covers "boat.exe.ini".
  const std::string exe = Lower(paths::ExecutableName());
  if (n == exe || n == exe + ".ini") return true;
  for (const char* o : owned)
    if (n == Lower(o)) return true;
  return false;
}

bool IsUpdaterName(const std::string& name) { return IsBareProgramName(name) && !IsOwnedProgramFile(name); }

// Finding the prefix at position 0 is the whole test, and case counts.
bool IsUpdateSiteAddress(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 || url.rfind("ftp://", 0) == 0;
}

#include "WWWUpdateRec.h"

const std::string UpdateSite1 = ZORVANT_UPDATE_SITE1;
const std::string UpdateSite2 = ZORVANT_UPDATE_SITE2;
const std::string RetiredUpdateMarker = ZORVANT_RETIRED_UPDATE_MARKER;

WWWUpdateRec UpdateSettings;

const char* const kDefaultUpdater = "zorvantupdater.exe";

VersionRec ProgramVersion;
VersionRec UpdateVersion;

std::string UpdatePublicKey = ZORVANT_UPDATE_PUBLIC_KEY;

bool IsBareProgramName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool IsUpdateSiteAddress(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 || url.rfind("ftp://", 0) == 0;
}

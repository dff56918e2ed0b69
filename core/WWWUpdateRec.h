// The update site settings and the state of the version check.
#pragma once

#include <cstdint>
#include <string>

#include "Filelib.h"

// Build settings: the two default update sites and the marker word of a
// retired update host.
#ifndef ZORVANT_UPDATE_SITE1
#define ZORVANT_UPDATE_SITE1 "https://zorvant.example.org/update/"
#endif
#ifndef ZORVANT_UPDATE_SITE2
#define ZORVANT_UPDATE_SITE2 "https://mirror.zorvant.example.org/update/"
#endif
#ifndef ZORVANT_RETIRED_UPDATE_MARKER
#define ZORVANT_RETIRED_UPDATE_MARKER "oldzorvanthost"
#endif

extern const std::string UpdateSite1;
extern const std::string UpdateSite2;
extern const std::string RetiredUpdateMarker;

struct WWWUpdateRec {
  bool automatic = true;
  bool updating = false;
  bool checked = false;
  int32_t prog_size = 0;
  int32_t man_size = 0;
  int32_t upd_size = 0;
  std::string version;
  std::string date;
  std::string chartdir;
  std::string url = ZORVANT_UPDATE_SITE1;
  std::string site1 = ZORVANT_UPDATE_SITE1;
  std::string site2 = ZORVANT_UPDATE_SITE2;
  std::string updater = "zorvantupdater.exe";  // kDefaultUpdater
  std::string versionfile = "internet_version.ini.txt";
  std::string versionfile1 = "internet_version.ini.txt";
  std::string versionfile2 = "internet_version.ini";
};

extern WWWUpdateRec UpdateSettings;

// The updater's name when none (or no usable one) is given.
extern const char* const kDefaultUpdater;  // "zorvantupdater.exe"

// The running program's version, parsed from ProgramVersionText at start-up,
// and the version the update check found on the update site.
extern VersionRec ProgramVersion;
extern VersionRec UpdateVersion;

// The public key (64 hex digits, Ed25519) that downloaded programs must be
// signed with; the build setting ZORVANT_UPDATE_PUBLIC_KEY. Empty: nothing
// downloaded is ever started.
#ifndef ZORVANT_UPDATE_PUBLIC_KEY
#define ZORVANT_UPDATE_PUBLIC_KEY ""
#endif
extern std::string UpdatePublicKey;

// A program name that may be joined to the program folder: letters, digits,
// ".", "-" and "_" only, not empty and not beginning with ".".
bool IsBareProgramName(const std::string& name);
// A file of the program folder that the program owns (its executables,
// settings, server list, stores, converter, version files); compared
// without case. Never an updater, never deleted as one.
bool IsOwnedProgramFile(const std::string& name);
// A name the updater may have: bare and not owned by the program.
bool IsUpdaterName(const std::string& name);
// The record of the updater this program downloaded and verified, in the
// program folder.
extern const char* const UpdaterRecordFile;  // "updater.record"
// An update site address: begins with "http://", "https://" or "ftp://".
bool IsUpdateSiteAddress(const std::string& url);

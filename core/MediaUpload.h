// Upload of logbook photographs and videos: a script for the console sftp
// client that puts the file (and a photograph's small copy) into a dated
// folder on the server, and the hidden start of that client on the script.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MediaName.h"
#include "System.h"

// The upload settings (settings file section "sftp").
struct MySFTPRec {
  bool available = false;
  int32_t delay = 3500;
  std::string progname;
  std::string programdir;  // ends in a path separator
  std::string command;     // put in front of the script file name
  std::string mediaroot;   // ends in "/"
  std::string scriptfile;  // a name in the settings; after an upload, in the media file's folder
  std::string rmscript = "yes";
  std::string id;   // scrambled
  std::string key;  // scrambled
};

extern MySFTPRec SftpSettings;

// Writes the upload script for mediaFile into its folder (the script file
// then stays there in SftpSettings.scriptfile): the file, then its small
// copy when there is one. The session id goes in without its password.
// False for an empty or missing file and when the script cannot be written
// (a '"' or a control character in a value that goes into it refuses it;
// the password does not); true without a script when the upload is not
// available, which is said once per run ("No sftp service available").
bool WriteSftpScript(const std::string& mediaFile, const std::string& remoteSubfolder);
// The next upload without sftp says so again (a new run).
void ResetSftpNotice();

// The client's arguments: the words of command with the script file joined
// to the last one (the "/script=" form), or as a word of its own when command
// is empty or ends in a blank.
std::vector<std::string> SftpArguments(const std::string& command, const std::string& scriptFile);

// The parts of the unscrambled session id "[user[:password]@]host[:port]":
// the password is what follows the first ":" of the part before the last "@".
struct SftpSession {
  std::string user, password, host;  // host with its ":port"
};
SftpSession SplitSftpId(const std::string& id);

// Starts programdir + progname hidden on the script file in a process group
// of its own, with the id's password as its standard input, when the upload
// is available and the script file exists; null otherwise or when it cannot
// start. The caller waits for its end.
std::unique_ptr<sys::ChildProcess> RunSftpScript();

// How long the runner may take (its own limit on sftp).
constexpr int32_t kSftpRunnerLimitMs = 3600 * 1000;

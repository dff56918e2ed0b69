// The program folder and file lookups.
#pragma once

#include <string>

namespace paths {

// The folder of the user's files: ZORVANT_PROGRAM_DIR when set (a relative
// one against the current folder), else $XDG_DATA_HOME/zorvant/, else
// ~/.local/share/zorvant/ with the home from the password database when HOME
// is unset or not absolute; never the executable's folder, never /tmp.
// Created on first use. Always ends with "/".
std::string ProgramDir();
// The folder ProgramDir() chooses from the environment, without creating it;
// "" when there is no home to put it in.
std::string DefaultProgramDir();
// Why dir cannot hold the user's files ("" when it can): it must be a folder
// owned by the user that no other user can write, and no other user may be
// able to replace it (every folder above it owned by the user or root, and
// writable by others only when sticky).
std::string ProgramDirProblem(const std::string& dir);

// The program folder taken for one run: created, checked, made the current
// folder and locked (an advisory lock on "zorvant.lock" in it) against a
// second instance, until the claim ends.
class ProgramDirClaim {
 public:
  ProgramDirClaim() = default;
  ~ProgramDirClaim();
  ProgramDirClaim(const ProgramDirClaim&) = delete;
  ProgramDirClaim& operator=(const ProgramDirClaim&) = delete;
  // Takes DefaultProgramDir(), or dir when given. On success ProgramDir() is
  // its real path. On failure error says why, and neither ProgramDir() nor
  // the current folder changed.
  bool Take(std::string& error, const std::string& dir = "");
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};
// Sets the program folder explicitly (start-up and tests); "" recomputes.
void SetProgramDir(const std::string& dir);
// The folder of the running executable, ending with "/": the program's own
// files (aeolyx, zorvant-sftp, the manual, shipped sounds) lie here.
std::string ExecutableDir();
// Sets the folder ExecutableDir() reports (tests); "" restores the real one.
void SetExecutableDir(const std::string& dir);
// The program folder's file of a name when there is one, else the one that
// ships beside the executable (sounds).
std::string ProgramOrShippedFile(const std::string& name);
// The user manual beside the executable.
std::string ManualFile();
// The executable's file name without folder ("zorvant").
std::string ExecutableName();
// There is no Windows folder: always empty.
std::string WindowsDir();
// Ensures a trailing "/".
std::string WithSlash(const std::string& dir);
// dir + name, with one "/" between.
std::string Join(const std::string& dir, const std::string& name);
// Creates the folder and its parents; true when it exists afterwards.
bool ForceDirectories(const std::string& dir, unsigned mode = 0755);
// The folder part of a path, ending with "/" ("" for a bare name).
std::string ExtractFilePath(const std::string& path);
// The name part of a path.
std::string ExtractFileName(const std::string& path);
// The extension with its dot ("" when none).
std::string ExtractFileExt(const std::string& path);
// Replaces (or adds) the extension; ext includes the dot.
std::string ChangeFileExt(const std::string& path, const std::string& ext);
// The path when its extension is ext in any case, else with ext in place of
// its extension (a save dialog's default extension for a chosen name).
std::string WithExt(const std::string& path, const std::string& ext);
bool IsWritableDir(const std::string& dir);

}  // namespace paths

// The program folder and file lookups.
#pragma once

#include <string>

namespace paths {

// The folder of the user's files: ZORVANT_PROGRAM_DIR when set, else
// $XDG_DATA_HOME/zorvant/, else ~/.local/share/zorvant/; never the
// executable's folder. Created on first use. Always ends with "/".
std::string ProgramDir();
// The folder ProgramDir() chooses from the environment, without creating it.
std::string DefaultProgramDir();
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
bool ForceDirectories(const std::string& dir);
// The folder part of a path, ending with "/" ("" for a bare name).
std::string ExtractFilePath(const std::string& path);
// The name part of a path.
std::string ExtractFileName(const std::string& path);
// The extension with its dot ("" when none).
std::string ExtractFileExt(const std::string& path);
// Replaces (or adds) the extension; ext includes the dot.
std::string ChangeFileExt(const std::string& path, const std::string& ext);
bool IsWritableDir(const std::string& dir);

}  // namespace paths

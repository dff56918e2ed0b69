// The program folder and file lookups.
#pragma once

#include <string>

namespace paths {

// ZORVANT_PROGRAM_DIR when set, else the executable's folder when writable,
// else ~/.local/share/zorvant/ (created). Always ends with "/".
std::string ProgramDir();
// Sets the program folder explicitly (start-up and tests); "" recomputes.
void SetProgramDir(const std::string& dir);
// The folder of the running executable, ending with "/".
std::string ExecutableDir();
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

// The program folder the converter shares with Zorvant, under the same rule
// as Zorvant's own (core/Paths): the converter links nothing of Zorvant, so
// the rule is kept here a second time, and one table of test cases runs
// against both copies.
#pragma once

#include <string>

namespace aeolyx {

// The folder chosen from the environment, not created: ZORVANT_PROGRAM_DIR
// (a relative one against the current folder), else an absolute
// $XDG_DATA_HOME/zorvant/, else ~/.local/share/zorvant/ with the home from
// the password database when HOME is unset or not absolute; never /tmp.
// "" when there is no home. Ends with "/".
std::string DefaultProgramFolder();
// Why dir cannot hold the program's files ("" when it can): a folder owned
// by the user that no other user can write, and that no other user can
// replace (every folder above it owned by the user or root, and writable by
// others only when sticky).
std::string ProgramFolderProblem(const std::string& dir);
// Makes the folder (DefaultProgramFolder() when dir is "") unless it would
// lie inside a folder others control, and checks it; its real path ending
// with "/", or "" with error saying why ("Cannot create : ..." or "Cannot use
// the program folder : ...\n" + the reason).
std::string TakeProgramFolder(std::string& error, const std::string& dir = "");

}  // namespace aeolyx

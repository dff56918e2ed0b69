// The files the program holds: read into a store or a setting and written
// back by it. No command writes a file of its own over one of them.
#pragma once

#include <string>
#include <vector>

// Every file a store of the program is kept in now, and the settings file.
std::vector<std::string> HeldFiles();
// True when path names one of them: the same path, or another name of the
// same file.
bool IsHeldFile(const std::string& path);
// True when a and b name one file.
bool SameFile(const std::string& a, const std::string& b);

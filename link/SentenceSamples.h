// "sentence.ini": the sample lines of the sentence test tool, one section
// per GPS type. A plain text file, not read as an INI file. Plain C++ (no Qt).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

extern const char* const kSentenceIniName;  // "sentence.ini"

// The file in the program folder.
std::string SentenceIniPath();

// Section header of a GPS type 1..5 ("[NorvikQL880]" .. "[NMEA0183]"); ""
// for any other type.
std::string SampleSectionHeader(int32_t deviceType);

// The lines of the file the tool creates, in order.
std::span<const char* const> DefaultSentenceIni();

// Writes the default file (CR LF line ends, atomic). A file that cannot be
// created leaves nothing and shows "Cannot create : " + path; false then.
bool CreateSentenceIni(const std::string& path);

// The non-empty lines after the first line beginning with header, up to the
// next line beginning with any section header or the end. False (and no
// lines) when the file cannot be opened.
bool ReadSampleSection(const std::string& path, const std::string& header, std::vector<std::string>& lines);

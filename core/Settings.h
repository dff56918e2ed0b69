// The settings file: the program's file name with ".ini" in the program
// folder. Read once at start-up into the settings globals and records, written
// once at close. Keys the writer does not touch keep their lines.
#pragma once

#include <string>

class IniFile;

// Fills the globals from the settings file; a missing file gives the defaults.
// A file that is there but cannot be read is told, and the defaults are used.
void ReadSettings();
// Writes the globals back to the program's own settings file. False when the
// file could not be saved (the old file then stays); SettingsWriteError then
// says why.
bool WriteSettings();
std::string SettingsWriteError();

// The program's own settings file path.
std::string OwnSettingsFile();

// Extra sections kept by other units (the serial port table): called with the
// loaded file after reading, and before saving.
using SettingsReadHook = void (*)(const IniFile&);
using SettingsWriteHook = void (*)(IniFile&);
void SetSettingsHooks(SettingsReadHook onRead, SettingsWriteHook onWrite);

// The alarm value text "text#active#daily#when" and its reading.
struct AlarmRec;
std::string AlarmValueText(const AlarmRec& alarm);
void ParseAlarmValue(const std::string& value, AlarmRec& alarm);

// The address belongs to the retired update host: it holds the marker word.
// An empty marker matches no address.
bool IsRetiredUpdateHost(const std::string& address, const std::string& marker);

/*
 * Loads the program's settings from an ini file into global records and writes them back. Both
 * directions walk one table of rows built by SettingsKeys, where a row pairs a key and its default
 * with a function that stores the text and one that produces it. ReadSettings must set the start
 * values before it builds the table, because some defaults are taken from the fields as they stand
 * at that moment. Groups of rows are passed over when no simulation start is stored or the sftp
 * runner was not found. Keys without a write function, and lines the table does not know, stay in
 * the file because WriteSettings loads it first and changes it in memory. Hooks let other code
 * read from and add to the same ini object.
 */
#include "Settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "AlarmRec.h"
#include "ConnectRec.h"
#include "Datalib.h"
#include "DateTime.h"
#include "IniFile.h"
#include "MediaUpload.h"
#include "NumText.h"
#include "Paths.h"
#include "ProjectRec.h"
#include "SimulateRec.h"
#include "TextFile.h"
#include "Unitlib.h"
#include "UserPrompt.h"
#include "WWWUpdateRec.h"

namespace {

// Why the last WriteSettings failed.
std::string writeError;

// The section for every row that names no other; ReadSettings also looks for it in win.ini before
// it takes that file instead.
const char* const kMain = "QL880";
const char* const kSftp = "sftp";

// Both hooks stay null until SetSettingsHooks is called, so they are tested before each call.
SettingsReadHook gReadHook = nullptr;
SettingsWriteHook gWriteHook = nullptr;

std::string WithDirSlash(const std::string& dir) { return paths::WithSlash(dir); }

// Raises a value to its lower limit and sets no upper one: with a least of 500, 200 becomes 500
// and 800 stays.
int32_t LimitAtLeast(int32_t value, int32_t least) { return value < least ? least : value; }

// Upper-cased first character of a hemisphere text, or 0.
char Hemisphere(const std::string& text) {
  // The 0 equals no hemisphere letter, so the caller's comparison fails and its field keeps the
  // old value.
  if (text.empty()) return 0;
  char c = text[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The folder and the program name are joined as they stand, so programdir has to end with its own
// separator.
bool SftpAvailable(const std::string& settingsFile) {
  const MySFTPRec& s = SftpSettings;
  return !s.progname.empty() && !s.programdir.empty() && tf::FileExists(s.programdir + s.progname) &&
         tf::FileExists(settingsFile);
}

// Pads to two characters at least: 7 gives "07", while 123 stays "123".
std::string Two(int v) {
  std::string s = num::FormatInt(v);
  return s.size() < 2 ? "0" + s : s;
}

// "dd-mm-yyyy h:mm:ss".
std::string DateTimeText(TDateTime when) {
  int y, mo, d, h, mi, s, ms;
  dt::DecodeDateTime(when, y, mo, d, h, mi, s, ms);
  std::string year = num::FormatInt(y);
  while (year.size() < 4) year = "0" + year;
  // The hour is the one number left unpadded: hour 9, minute 5, second 7 gives "9:05:07".
  return Two(d) + "-" + Two(mo) + "-" + year + " " + num::FormatInt(h) + ":" + Two(mi) + ":" + Two(s);
}

// Reads one whole number up to stop and leaves pos just behind it, so calls can follow one
// another. In "9:05:07" the first call with ':' gives 9 and pos 2, the second gives 5 and pos 5. A
// stop of 0 marks the last field, which takes the rest of the text. An empty field or a missing
// stop character fails.
bool ParseField(const std::string& text, size_t& pos, char stop, int& out) {
  size_t start = pos;
  while (pos < text.size() && text[pos] != stop) ++pos;
  int32_t v = 0;
  if (pos == start || !num::ParseInt32(std::string_view(text).substr(start, pos - start), v)) return false;
  out = v;
  if (stop != 0) {
    if (pos >= text.size()) return false;
    ++pos;
  }
  return true;
}

// Strict reading of "dd-mm-yyyy h:mm:ss" (also "/" or "." between the date
// numbers); false when the text is no such date-time.
bool ParseDateTime(const std::string& text, TDateTime& out) {
  // The first space parts date from time; a text without one is refused, so a date alone does not
  // pass.
  size_t sp = text.find(' ');
  if (sp == std::string::npos) return false;
  std::string date = text.substr(0, sp);
  std::string time = text.substr(sp + 1);
  // With one separator left, the three ParseField calls below need to know only "-".
  for (char& c : date)
    if (c == '/' || c == '.') c = '-';
  size_t pos = 0;
  int d = 0, mo = 0, y = 0, h = 0, mi = 0, s = 0;
  if (!ParseField(date, pos, '-', d) || !ParseField(date, pos, '-', mo) || !ParseField(date, pos, 0, y)) return false;
  pos = 0;
  if (!ParseField(time, pos, ':', h) || !ParseField(time, pos, ':', mi) || !ParseField(time, pos, 0, s)) return false;
  // The fields are only known to be numbers here; whether they form a real date and time is
  // decided by this call.
  return dt::TryEncodeDateTime(y, mo, d, h, mi, s, 0, out);
}

// The order fixes the key numbers: entry 0 is stored under "alarm1" and "AlarmAction1".
AlarmRec* const kAlarms[3] = {&Alarm1, &Alarm2, &Alarm3};

}  // namespace

// Replaces both hooks together, and a null switches one off. The read hook runs after all fields
// are set, the write hook before the file is compared and saved.
void SetSettingsHooks(SettingsReadHook onRead, SettingsWriteHook onWrite) {
  gReadHook = onRead;
  gWriteHook = onWrite;
}

// WriteSettings always writes to this file, even when the settings were read from win.ini.
std::string OwnSettingsFile() { return paths::Join(paths::ProgramDir(), paths::ExecutableName() + ".ini"); }

// Joins text, active, daily and moment with "#"; ParseAlarmValue is its counterpart. An active
// alarm "Tea" that is not daily and has no moment gives "Tea#1#0#-1", since -1.0 stands for no
// moment.
std::string AlarmValueText(const AlarmRec& a) {
  std::string when = a.when == -1.0 ? "-1" : DateTimeText(a.when);
  return a.text + "#" + (a.active ? "1" : "0") + "#" + (a.daily ? "1" : "0") + "#" + when;
}

void ParseAlarmValue(const std::string& value, AlarmRec& a) {
  a.text.clear();
  a.active = false;
  a.when = -1.0;
  if (value.empty()) return;
  // The flags and the date-time are the last three fields; the text may hold "#".
  size_t marks[3] = {std::string::npos, std::string::npos, std::string::npos};
  size_t found = 0;
  // Searching from the right fills marks from its last entry, so the array ends up in text order.
  // "Tea#2#1#0#-1" gives marks 5, 7 and 9: the text is "Tea#2", active is '1', daily is '0' and
  // the moment is "-1".
  for (size_t i = value.size(); i-- > 0 && found < 3;)
    if (value[i] == '#') marks[2 - found++] = i;
  // A shorter value such as "Tea#1" still gives its text and an active flag; the moment stays
  // -1.0.
  if (found < 3) {
    // Fewer fields: read from the left.
    size_t h1 = value.find('#');
    a.text = value.substr(0, h1);
    if (h1 == std::string::npos) return;
    a.active = h1 + 1 < value.size() && value[h1 + 1] == '1';
    size_t h2 = value.find('#', h1 + 1);
    if (h2 != std::string::npos) a.daily = h2 + 1 < value.size() && value[h2 + 1] == '1';
    return;
  }
  a.text = value.substr(0, marks[0]);
  // These indexes stay inside the value because another "#" follows each flag; an empty flag reads
  // that "#" and counts as off.
  a.active = value[marks[0] + 1] == '1';
  a.daily = value[marks[1] + 1] == '1';
  std::string when = value.substr(marks[2] + 1);
  TDateTime t = -1.0;
  // A moment that cannot be read is treated like "-1", and the alarm keeps its text and flags.
  if (when != "-1" && ParseDateTime(when, t)) a.when = t;
}

// The empty marker is ruled out first because find reports an empty text as present in every
// address.
bool IsRetiredUpdateHost(const std::string& address, const std::string& marker) {
  return !marker.empty() && address.find(marker) != std::string::npos;
}

namespace {

// One key of the settings file. Both reading and writing walk the table in
// the writer's order; read gets the value (or the default when absent),
// write gives the text to store, or is empty for keys the writer keeps.
struct KeyRow {
  // Held as a bare pointer, so it must name a text that outlives the row, such as a literal.
  const char* section;
  std::string key;
  std::string def;
  std::function<void(const std::string&)> read;
  // A null function means the key is skipped in writing; a function that returns an empty text
  // still stores that empty text.
  std::function<std::string()> write;
  // Simulation rows are held back in reading only, Sftp rows in writing only.
  enum Group { Always, Simulation, Sftp } group = Always;
};

std::string IntText(int32_t v) { return num::FormatInt(v); }
std::string FloatText(double v) { return num::FormatGeneral(v, 15); }
std::string FlagText(bool v) { return v ? "1" : "0"; }

// The row keeps a reference to the field, not its value: writing gives the value at that time, and
// the field must outlive the row. The other row builders work the same way.
KeyRow Int(const std::string& key, const char* def, int32_t& field) {
  return {kMain, key, def, [&field](const std::string& v) { field = TextToInt(v); },
          [&field] { return IntText(field); }};
}
// An out-of-range number is moved to the nearer limit, not replaced by the default: with limits 1
// and 6, 9 becomes 6 and 0 becomes 1. The limits apply in reading only.
KeyRow IntRange(const std::string& key, const char* def, int32_t& field, int32_t lo, int32_t hi) {
  return {kMain, key, def, [&field, lo, hi](const std::string& v) { field = std::clamp(TextToInt(v), lo, hi); },
          [&field] { return IntText(field); }};
}
KeyRow IntAtLeast(const std::string& key, const char* def, int32_t& field, int32_t least) {
  return {kMain, key, def, [&field, least](const std::string& v) { field = LimitAtLeast(TextToInt(v), least); },
          [&field] { return IntText(field); }};
}
KeyRow Float(const std::string& key, const char* def, double& field) {
  return {kMain, key, def, [&field](const std::string& v) { field = TextToFloat(v); },
          [&field] { return FloatText(field); }};
}
KeyRow Text(const char* section, const std::string& key, const char* def, std::string& field) {
  return {section, key, def, [&field](const std::string& v) { field = v; }, [&field] { return field; }};
}
KeyRow Folder(const std::string& key, std::string& field) {
  // The default is the field's value before reading.
  return {kMain, key, field,
          [&field](const std::string& v) {
            // A key that is present but empty leaves the folder as it was.
            if (!v.empty()) field = WithDirSlash(v);
          },
          [&field] { return field; }};
}
// With write removed, WriteSettings passes the key over and its line in the file survives
// unchanged.
KeyRow Kept(const std::string& key, const char* def, int32_t& field) {
  KeyRow r = Int(key, def, field);
  r.write = nullptr;
  return r;
}
// Only the exact text "1" switches the flag on, but an absent key counts as on through the
// default.
KeyRow ShowFlag(const char* section, const char* key, bool& field) {
  return {section, key, "1", [&field](const std::string& v) { field = v == "1"; },
          [&field] { return FlagText(field); }};
}

// The prefix keeps the links apart in one section: an empty one gives "port", "ais_" gives
// "ais_port".
void AddPortKeys(std::vector<KeyRow>& t, const std::string& prefix, ComRec& c, const char* port, const char* baud) {
  t.push_back(Int(prefix + "port", port, c.port));
  t.push_back(Int(prefix + "baud", baud, c.baud));
  t.push_back(Int(prefix + "parity", "0", c.parity));
  t.push_back(Int(prefix + "databits", "8", c.databits));
  t.push_back(Int(prefix + "stopbits", "2", c.stopbits));
}

// The device key is passed whole because it does not follow the prefix pattern: "ais_gps" beside
// "navtex_device".
void AddLinkKeys(std::vector<KeyRow>& t, const std::string& prefix, const char* deviceKey, const char* device,
                 ComRec& c) {
  t.push_back(Int(deviceKey, device, c.DeviceType));
  t.push_back(Int(prefix + "alarm", "1", c.alarm));
  t.push_back(Int(prefix + "hide", "0", c.hide));
  t.push_back(Float(prefix + "range", "2.5", c.range));
  t.push_back(Int(prefix + "AutoUpdate", "0", c.AutoUpdate));
  t.push_back(Int(prefix + "AutoCycle", "0", c.AutoCycle));
  t.push_back(Int(prefix + "AutoActive", "1", c.AutoActive));
  AddPortKeys(t, prefix, c, "1", "7");
}

// Decides between a stored value and an empty one: only an alarm without text, with a zero moment
// and not active is written as empty.
bool AlarmSet(const AlarmRec& a) { return !a.text.empty() || a.when != 0 || a.active; }

// Every key of the settings file, in the writer's order.
std::vector<KeyRow> SettingsKeys() {
  // These must stay references to the globals. The lambdas below capture them and run after this
  // function has returned, so a local copy would be gone by then.
  ComRec& g = GpsConnection.Com;
  ComRec& a = AisConnection.Com;
  ComRec& n = NavtexConnection.Com;
  StatusRec& ns = NavtexConnection.Status;
  SimulateRec& sim = SimulationStart;
  WWWUpdateRec& u = UpdateSettings;
  MySFTPRec& f = SftpSettings;
  std::vector<KeyRow> t;

  t.push_back(Folder("workingdir", WorkingDir));
  t.push_back(Folder("chartdir", ChartDir));
  t.push_back(Text(kMain, "openlastproject", "0", StartWithLastProject));
  t.push_back(Text(kMain, "lastproject", "", LastProjectFile));
  t.push_back(IntRange("ChartZOOM", "3", LineChartZoom, 1, 6));
  t.push_back(Float("ChartLAT", "53.0000", LineChartLat));
  t.push_back(Float("ChartLON", " 5.0000", LineChartLon));
  t.push_back(Int("mem", "0", UseOldFileReader));
  t.push_back(Int("cleanGRIB", "0", CleanGrib));
  t.push_back(Kept("test", "0", TestMode));
  // Int takes its default as a literal, so the default made from the current value is put in on
  // the next line.
  t.push_back(Int("sailplan", "", StoredSailPlan));
  t.back().def = IntText(StoredSailPlan);  // its value before reading
  t.push_back(Int("MySQLServerID", "0", MySqlServerId));
  // The forecast server's host: read, never written, so the line is kept.
  t.push_back({kMain, "gribserver", "",
               [](const std::string& v) { GribServerHost = v.empty() ? DefaultGribServerHost : v; }, nullptr});
  t.push_back(Int("gps", "1", g.DeviceType));
  t.push_back(IntAtLeast("uploadMaxWP", "500", g.uploadMaxWP, 500));
  t.push_back(IntAtLeast("uploadMaxRoute", "20", g.uploadMaxRoute, 20));
  t.push_back({kMain, "MaxWPperRoute", "20",
               [&g](const std::string& v) {
                 // Zero is tested first and gives 20; any other number below 20 gives 50. So 0
                 // becomes 20, 12 becomes 50 and 35 stays. In the other order 0 would end as 50.
                 int32_t perRoute = TextToInt(v);
                 if (perRoute == 0) perRoute = 20;
                 if (perRoute < 20) perRoute = 50;
                 g.MaxWPperRoute = perRoute;
                 MaxRoutePoints = perRoute;
               },
               [&g] {
                 // A route import may have raised the limit.
                 g.MaxWPperRoute = MaxRoutePoints;
                 return IntText(MaxRoutePoints);
               }});
  t.push_back(Int("AutoUpdate", "1", g.AutoUpdate));
  t.push_back(Float("TrackDist", "0.25", g.TrackDist));
  t.push_back(Int("AutoCycle", "180", g.AutoCycle));
  t.push_back(Int("AutoActive", "30", g.AutoActive));
  AddPortKeys(t, "", g, "0", "4");
  t.push_back(Int("GRMprotocol", "0", g.Garmin.GRMprotocol));
  // Only the first pair names its type, and the braces after it are converted to that type, so
  // each field must be of the same type as the first.
  for (auto [key, field] : {std::pair{"qBWC", &g.qBWC},
                            {"qGGA", &g.qGGA},
                            {"qGLL", &g.qGLL},
                            {"qRMB", &g.qRMB},
                            {"qRMC", &g.qRMC},
                            {"qRTE", &g.qRTE},
                            {"qVTG", &g.qVTG},
                            {"qWPL", &g.qWPL},
                            {"qXTE", &g.qXTE},
                            {"qZDA", &g.qZDA},
                            {"qZTG", &g.qZTG}})
    t.push_back(Int(key, "0", *field));
  AddLinkKeys(t, "ais_", "ais_gps", "6", a);
  t.push_back(Int("ais_manufacturer", "0", AisConnection.Status.Manufacturer));
  AddLinkKeys(t, "navtex_", "navtex_device", "10", n);
  t.push_back({kMain, "navtex_channel", "A",
               [&ns](const std::string& v) {
                 // Only the first character counts; an empty value keeps the channel set before
                 // reading.
                 if (!v.empty()) ns.Channel = v[0];
               },
               [&ns] { return std::string(1, ns.Channel); }});
  for (auto [key, field] : {std::pair{"navtex_ChAtime1", &ns.ChAtime1},
                            {"navtex_ChAtime2", &ns.ChAtime2},
                            {"navtex_ChBtime1", &ns.ChBtime1},
                            {"navtex_ChBtime2", &ns.ChBtime2}})
    t.push_back(Text(kMain, key, "", *field));
  t.push_back(Int("navtex_manufacturer", "0", ns.Manufacturer));

  for (int32_t i = 0; i < 3; ++i) {
    // The pointer is captured by value, since the loop variable is gone when the row is used.
    AlarmRec* alarm = kAlarms[i];
    const std::string no = IntText(i + 1);
    t.push_back({kMain, "alarm" + no, "", [alarm](const std::string& v) { ParseAlarmValue(v, *alarm); },
                 [alarm] { return AlarmSet(*alarm) ? AlarmValueText(*alarm) : std::string(); }});
    // The task has a key of its own because AlarmValueText does not carry it.
    t.push_back({kMain, "AlarmAction" + no, "", [alarm](const std::string& v) { alarm->task = v; },
                 [alarm] { return AlarmSet(*alarm) ? alarm->task : std::string(); }});
  }

  t.push_back(Text(kMain, "simulation_startname", "", sim.Name));
  t.push_back(Text(kMain, "simulation_startLAT", "0.0", sim.Start.Lat));
  auto hemisphere = [](const char* key, const char* def, char& field, char a, char b) {
    return KeyRow{kMain, key, def,
                  [&field, a, b](const std::string& v) {
                    const char c = Hemisphere(v);
                    // Any other letter or an empty text leaves the hemisphere as it was; "south"
                    // is taken as 'S'.
                    if (c == a || c == b) field = c;
                  },
                  [&field] { return std::string(1, Upper(field)); }};
  };
  t.push_back(hemisphere("simulation_startNS", "N", sim.Start.NS, 'N', 'S'));
  t.push_back(Text(kMain, "simulation_startLON", "0.0", sim.Start.Lon));
  t.push_back(hemisphere("simulation_startEW", "E", sim.Start.EW, 'E', 'W'));
  t.push_back({kMain, "simulation_speed", "5",
               [&sim](const std::string& v) {
                 sim.Speed = TextToFloat(v);
                 // Speeds from 0 to 550 are kept; others fall back to 5, so 600 becomes 5.
                 // DefaultRouteSpeed then takes the checked value.
                 if (sim.Speed > 550 || sim.Speed < 0) sim.Speed = 5;
                 DefaultRouteSpeed = sim.Speed;
               },
               [&sim] { return FloatText(sim.Speed); }});
  t.push_back({kMain, "simulation_course", "0.0",
               [&sim](const std::string& v) {
                 sim.Course = TextToFloat(v);
                 // Both 0 and 360 are accepted; anything outside becomes 0.
                 if (sim.Course > 360 || sim.Course < 0) sim.Course = 0;
               },
               [&sim] { return FloatText(sim.Course); }});
  // The 7 counts the rows from simulation_startname to simulation_course, so it must change with
  // them. Otherwise a row is left out of the group or an alarm row is drawn into it.
  for (size_t i = t.size() - 7; i < t.size(); ++i) t[i].group = KeyRow::Simulation;

  // Remembering the start lets the loop after the last sftp row mark the whole block, however many
  // rows are added between.
  const size_t sftpFirst = t.size();
  t.push_back(Text(kSftp, "id", "", f.id));
  t.push_back({kSftp, "delay", "3500",
               [&f](const std::string& v) {
                 // The number is parsed into a local, so an unreadable text leaves f.delay
                 // untouched.
                 int32_t delay = 3500;
                 if (num::ParseInt32(v, delay)) f.delay = delay;
               },
               [&f] { return IntText(f.delay); }});
  t.push_back(Text(kSftp, "key", "", f.key));
  // The upload runner zorvant-sftp lies beside the program.
  t.push_back(Text(kSftp, "progname", "zorvant-sftp", f.progname));
  t.push_back(Text(kSftp, "command", "/script=", f.command));
  t.push_back({kSftp, "programdir", paths::ExecutableDir(), [&f](const std::string& v) { f.programdir = v; },
               [&f] { return f.programdir; }});
  t.push_back(Text(kSftp, "mediaroot", "", f.mediaroot));
  // Reading takes the value whole, but only the file name without its folder is written back.
  t.push_back({kSftp, "scriptfile", "", [&f](const std::string& v) { f.scriptfile = v; },
               [&f] { return paths::ExtractFileName(f.scriptfile); }});
  t.push_back(Text(kSftp, "rmscript", "yes", f.rmscript));
  for (size_t i = sftpFirst; i < t.size(); ++i) t[i].group = KeyRow::Sftp;

  // An address with the retired host's marker is written as site 1.
  t.push_back({kMain, "UpdateURL", u.url, [&u](const std::string& v) { u.url = v; },
               [&u] { return IsRetiredUpdateHost(u.url, RetiredUpdateMarker) ? u.site1 : u.url; }});
  // The choice depends on the address, not on this row's own value, so address and version file
  // always change over together.
  t.push_back({kMain, "VersionFile", u.versionfile, [&u](const std::string& v) { u.versionfile = v; },
               [&u] { return IsRetiredUpdateHost(u.url, RetiredUpdateMarker) ? u.versionfile1 : u.versionfile; }});
  // A name IsUpdaterName does not accept is replaced by the default updater as it is read.
  t.push_back({kMain, "Updater", u.updater,
               [&u](const std::string& v) { u.updater = IsUpdaterName(v) ? v : kDefaultUpdater; },
               [&u] { return u.updater; }});
  t.push_back({kMain, "wwwAutomat", "",
               [&u](const std::string& v) {
                 // Any text but "0" and "1", the empty default included, leaves the flag as it
                 // was.
                 if (v == "0") u.automatic = false;
                 if (v == "1") u.automatic = true;
               },
               [&u] { return FlagText(u.automatic); }});
  // The overall time limit of a transfer, in seconds.
  t.push_back(IntRange("DownloadLimit", "120", DownloadTimeLimitS, 10, 3600));

  // The same four keys are stored once in each section. The rows refer to the global flag records,
  // not to the loop variables.
  for (auto [section, flags] : {std::pair{"LineChart", &LineChartShowFlags}, std::pair{"Map", &MapShowFlags}}) {
    t.push_back(ShowFlag(section, "showWAYPOINTS", flags->Waypoints));
    t.push_back(ShowFlag(section, "showNAMES", flags->Names));
    t.push_back(ShowFlag(section, "showGRIB", flags->Grib));
    t.push_back(ShowFlag(section, "showTRACK", flags->Track));
  }
  return t;
}

}  // namespace

void ReadSettings() {
  SetFixedFormats();
  const std::string dir = paths::ProgramDir();
  // Both folders must be set before SettingsKeys runs, because Folder copies them as the defaults.
  WorkingDir = dir + "database/";
  ChartDir = dir + "charts/";

  std::string file = OwnSettingsFile();
  // The Windows file is used only when the program's own file is missing and win.ini holds the
  // main section; otherwise the own name stays, even if no such file exists yet.
  if (!tf::FileExists(file) && !paths::WindowsDir().empty()) {
    std::string win = paths::Join(paths::WindowsDir(), "win.ini");
    if (tf::FileExists(win) && IniFile(win).SectionExists(kMain)) file = win;
  }
  SettingsFileName = file;
  IniFile ini;
  if (!ini.Load(file))
    prompt::Warning("Settings : " + file + " cannot be read.\r" +
                    "The defaults are used, and the file is not written at the close.");

  // These status fields have no rows in the table, so they get their start values here.
  for (ConnectRec* c : {&GpsConnection, &AisConnection}) {
    c->Status.SignalLevel = -1;
    c->Status.Threshold = -1;
    c->Status.Interval = -1;
  }
  NavtexConnection.Status.StatusText = "?";
  NavtexConnection.Status.Channel = 'A';
  // Without a stored start name all seven simulation rows are skipped, and DefaultRouteSpeed keeps
  // its value as well.
  const bool simulation = !ini.ReadString(kMain, "simulation_startname", "").empty();
  for (const KeyRow& row : SettingsKeys()) {
    if (row.group == KeyRow::Simulation && !simulation) continue;
    row.read(ini.ReadString(row.section, row.key, row.def));
  }

  WWWUpdateRec& u = UpdateSettings;
  // Checked after the loop, when both values are in: an unaccepted or retired address is replaced
  // along with its version file, so the pair still belongs to one site.
  if (!IsUpdateSiteAddress(u.url) || IsRetiredUpdateHost(u.url, RetiredUpdateMarker)) {
    u.url = u.site1;
    u.versionfile = u.versionfile1;
  }
  // This has to follow the loop, which fills in the program's name and folder. WriteSettings
  // relies on the result.
  SftpSettings.available = SftpAvailable(file);

  if (gReadHook) gReadHook(ini);
}

bool WriteSettings() {
  SetFixedFormats();
  writeError.clear();
  if (ProjectOpen) {
    // The project's folder becomes the working folder for the next start. With no project open the
    // last project is cleared and written as empty.
    WorkingDir = paths::ExtractFilePath(CurrentProject.projectfile);
    LastProjectFile = CurrentProject.projectfile;
  } else {
    LastProjectFile.clear();
  }
  const std::string file = OwnSettingsFile();
  SettingsFileName = file;
  IniFile ini;
  // A file that exists but cannot be read stays as it is: rewriting it from
  // nothing would lose the lines the writer keeps.
  if (!ini.Load(file)) {
    // The two texts tell a folder of that name from a file that could not be read; either way
    // nothing is written.
    writeError = tf::DirectoryExists(file)
                     ? "Cannot create : " + file + "\rA folder stands in its place."
                     : "Cannot read : " + file + "\rThe settings are not written, the file stays as it is.";
    return false;
  }

  for (const KeyRow& row : SettingsKeys()) {
    if (!row.write) continue;
    // Leaves the section's existing lines alone when the runner was not found at reading.
    if (row.group == KeyRow::Sftp && !SftpSettings.available) continue;
    ini.WriteString(row.section, row.key, row.write());
  }

  // Runs before the checks below, so what the hook changes counts in the comparison and goes into
  // the same save.
  if (gWriteHook) gWriteHook(ini);
  // Asked of the ini object, not of SftpSettings, because lines from the file may remain there
  // when the sftp rows were skipped.
  bool credentials = !ini.ReadString(kSftp, "id", "").empty() || !ini.ReadString(kSftp, "key", "").empty();
  // Settings as read leave the file as it is (an owner-only one when it holds credentials).
  struct stat st {};
  std::string target;
  // The mask 077 covers the rights of group and others: mode 0600 gives 0 and may stay, while 0644
  // gives 044 and leads to a new save when credentials are present.
  if (tf::StandsAsNoted(file, target) && ini.LinesAsIn(file) && ::stat(file.c_str(), &st) == 0 &&
      (!credentials || (st.st_mode & 077) == 0))
    return true;
  if (ini.Save(credentials)) return true;
  // A refusal the save unit told needs no second box.
  writeError = tf::LastSaveTold() ? std::string() : "Cannot create : " + file;
  return false;
}

// The text is also empty after a failure the save unit has already told, so success must be judged
// by WriteSettings' return value.
std::string SettingsWriteError() { return writeError; }

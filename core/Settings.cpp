#include "Settings.h"

#include <cstdint>
#include <vector>

#include "AlarmRec.h"
#include "ConnectRec.h"
#include "DateTime.h"
#include "Datalib.h"
#include "IniFile.h"
#include "MediaUpload.h"
#include "NumText.h"
#include "Paths.h"
#include "ProjectRec.h"
#include "SimulateRec.h"
#include "TextFile.h"
#include "Unitlib.h"
#include "WWWUpdateRec.h"

namespace {

const char* const kMain = "QL880";
const char* const kSftp = "sftp";

SettingsReadHook gReadHook = nullptr;
SettingsWriteHook gWriteHook = nullptr;

// A numeric key of section "QL880" that is read and written alike.
struct NumKey {
  std::string key;
  const char* def;
  int32_t* i;
  double* d;
};

NumKey I(const char* key, const char* def, int32_t& target) { return {key, def, &target, nullptr}; }
NumKey F(const char* key, const char* def, double& target) { return {key, def, nullptr, &target}; }

void ReadNum(const IniFile& ini, const NumKey& k) {
  std::string v = ini.ReadString(kMain, k.key, k.def);
  if (k.i) *k.i = TextToInt(v);
  if (k.d) *k.d = TextToFloat(v);
}

void WriteNum(IniFile& ini, const NumKey& k) {
  if (k.i) ini.WriteInteger(kMain, k.key, *k.i);
  if (k.d) ini.WriteFloat(kMain, k.key, *k.d);
}

// The GPS query flags in file order.
std::vector<NumKey> QueryKeys(ComRec& c) {
  return {I("qBWC", "0", c.qBWC), I("qGGA", "0", c.qGGA), I("qGLL", "0", c.qGLL), I("qRMB", "0", c.qRMB),
          I("qRMC", "0", c.qRMC), I("qRTE", "0", c.qRTE), I("qVTG", "0", c.qVTG), I("qWPL", "0", c.qWPL),
          I("qXTE", "0", c.qXTE), I("qZDA", "0", c.qZDA), I("qZTG", "0", c.qZTG)};
}

std::vector<NumKey> PortKeys(const std::string& prefix, ComRec& c, const char* port, const char* baud) {
  return {{prefix + "port", port, &c.port, nullptr},
          {prefix + "baud", baud, &c.baud, nullptr},
          {prefix + "parity", "0", &c.parity, nullptr},
          {prefix + "databits", "8", &c.databits, nullptr},
          {prefix + "stopbits", "2", &c.stopbits, nullptr}};
}

std::string WithDirSlash(const std::string& dir) { return paths::WithSlash(dir); }

std::string FolderSetting(const IniFile& ini, const char* key, const std::string& def) {
  std::string v = ini.ReadString(kMain, key, def);
  if (v.empty()) return def;
  return WithDirSlash(v);
}

int32_t LimitAtLeast(int32_t value, int32_t least) { return value < least ? least : value; }

// Upper-cased first character of a hemisphere text, or 0.
char Hemisphere(const std::string& text) {
  if (text.empty()) return 0;
  char c = text[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool SftpAvailable(const std::string& settingsFile) {
  const MySFTPRec& s = SftpSettings;
  return !s.progname.empty() && !s.programdir.empty() && tf::FileExists(s.programdir + s.progname) &&
         tf::FileExists(settingsFile);
}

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
  return Two(d) + "-" + Two(mo) + "-" + year + " " + num::FormatInt(h) + ":" + Two(mi) + ":" + Two(s);
}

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
  size_t sp = text.find(' ');
  if (sp == std::string::npos) return false;
  std::string date = text.substr(0, sp);
  std::string time = text.substr(sp + 1);
  for (char& c : date)
    if (c == '/' || c == '.') c = '-';
  size_t pos = 0;
  int d = 0, mo = 0, y = 0, h = 0, mi = 0, s = 0;
  if (!ParseField(date, pos, '-', d) || !ParseField(date, pos, '-', mo) || !ParseField(date, pos, 0, y))
    return false;
  pos = 0;
  if (!ParseField(time, pos, ':', h) || !ParseField(time, pos, ':', mi) || !ParseField(time, pos, 0, s))
    return false;
  return dt::TryEncodeDateTime(y, mo, d, h, mi, s, 0, out);
}

AlarmRec* const kAlarms[3] = {&Alarm1, &Alarm2, &Alarm3};

}  // namespace

void SetSettingsHooks(SettingsReadHook onRead, SettingsWriteHook onWrite) {
  gReadHook = onRead;
  gWriteHook = onWrite;
}

std::string OwnSettingsFile() { return paths::Join(paths::ProgramDir(), paths::ExecutableName() + ".ini"); }

std::string AlarmValueText(const AlarmRec& a) {
  std::string when = a.when == -1.0 ? "-1" : DateTimeText(a.when);
  return a.text + "#" + (a.active ? "1" : "0") + "#" + (a.daily ? "1" : "0") + "#" + when;
}

void ParseAlarmValue(const std::string& value, AlarmRec& a) {
  a.text.clear();
  a.active = false;
  a.when = -1.0;
  if (value.empty()) return;
  size_t h1 = value.find('#');
  a.text = value.substr(0, h1);
  if (h1 == std::string::npos) return;
  a.active = h1 + 1 < value.size() && value[h1 + 1] == '1';
  size_t h2 = value.find('#', h1 + 1);
  if (h2 == std::string::npos) return;
  a.daily = h2 + 1 < value.size() && value[h2 + 1] == '1';
  size_t h3 = value.find('#', h2 + 1);
  if (h3 == std::string::npos) return;
  std::string when = value.substr(h3 + 1);
  TDateTime t = -1.0;
  if (when != "-1" && ParseDateTime(when, t)) a.when = t;
}

void ReadSettings() {
  SetFixedFormats();
  const std::string dir = paths::ProgramDir();
  WorkingDir = dir + "database/";
  ChartDir = dir + "charts/";

  std::string file = OwnSettingsFile();
  if (!tf::FileExists(file) && !paths::WindowsDir().empty()) {
    std::string win = paths::Join(paths::WindowsDir(), "win.ini");
    if (tf::FileExists(win) && IniFile(win).SectionExists(kMain)) file = win;
  }
  SettingsFileName = file;
  IniFile ini(file);

  WorkingDir = FolderSetting(ini, "workingdir", WorkingDir);
  ChartDir = FolderSetting(ini, "chartdir", ChartDir);
  StartWithLastProject = ini.ReadString(kMain, "openlastproject", "0");
  LastProjectFile = ini.ReadString(kMain, "lastproject", "");

  ComRec& g = GpsConnection.Com;
  ComRec& a = AisConnection.Com;
  ComRec& n = NavtexConnection.Com;
  std::vector<NumKey> head = {
      I("mem", "0", UseOldFileReader),
      I("cleanGRIB", "0", CleanGrib),
      I("test", "0", TestMode),
  };
  for (const auto& k : head) ReadNum(ini, k);
  StoredSailPlan = TextToInt(ini.ReadString(kMain, "sailplan", num::FormatInt(StoredSailPlan)));
  LineChartZoom = TextToInt(ini.ReadString(kMain, "ChartZOOM", "3"));
  if (LineChartZoom > 6) LineChartZoom = 6;
  if (LineChartZoom < 1) LineChartZoom = 1;
  LineChartLat = TextToFloat(ini.ReadString(kMain, "ChartLAT", "53.0000"));
  LineChartLon = TextToFloat(ini.ReadString(kMain, "ChartLON", " 5.0000"));
  MySqlServerId = TextToInt(ini.ReadString(kMain, "MySQLserverID", "0"));

  g.DeviceType = TextToInt(ini.ReadString(kMain, "gps", "1"));
  g.uploadMaxWP = LimitAtLeast(TextToInt(ini.ReadString(kMain, "uploadMaxWP", "500")), 500);
  g.uploadMaxRoute = LimitAtLeast(TextToInt(ini.ReadString(kMain, "uploadMaxRoute", "20")), 20);
  int32_t perRoute = TextToInt(ini.ReadString(kMain, "MaxWPperRoute", "20"));
  if (perRoute == 0) perRoute = 20;
  if (perRoute < 20) perRoute = 50;
  g.MaxWPperRoute = perRoute;
  MaxRoutePoints = perRoute;

  std::vector<NumKey> gps = {I("AutoUpdate", "1", g.AutoUpdate), F("TrackDist", "0.25", g.TrackDist),
                             I("AutoCycle", "180", g.AutoCycle), I("AutoActive", "30", g.AutoActive)};
  for (const auto& k : PortKeys("", g, "0", "4")) gps.push_back(k);
  gps.push_back(I("GRMprotocol", "0", g.Garmin.GRMprotocol));
  for (const auto& k : QueryKeys(g)) gps.push_back(k);
  for (const auto& k : gps) ReadNum(ini, k);

  for (ConnectRec* c : {&GpsConnection, &AisConnection}) {
    c->Status.SignalLevel = -1;
    c->Status.Threshold = -1;
    c->Status.Interval = -1;
  }
  std::vector<NumKey> ais = {I("ais_gps", "6", a.DeviceType),       I("ais_alarm", "1", a.alarm),
                             F("ais_range", "2.5", a.range),        I("ais_hide", "0", a.hide),
                             I("ais_AutoUpdate", "0", a.AutoUpdate), I("ais_AutoCycle", "0", a.AutoCycle),
                             I("ais_AutoActive", "1", a.AutoActive)};
  for (const auto& k : PortKeys("ais_", a, "1", "7")) ais.push_back(k);
  ais.push_back(I("ais_manufacturer", "0", AisConnection.Status.Manufacturer));
  for (const auto& k : ais) ReadNum(ini, k);

  std::vector<NumKey> navtex = {
      I("navtex_device", "10", n.DeviceType),      I("navtex_alarm", "1", n.alarm),
      F("navtex_range", "2.5", n.range),           I("navtex_hide", "0", n.hide),
      I("navtex_AutoUpdate", "0", n.AutoUpdate),   I("navtex_AutoCycle", "0", n.AutoCycle),
      I("navtex_AutoActive", "1", n.AutoActive)};
  for (const auto& k : PortKeys("navtex_", n, "1", "7")) navtex.push_back(k);
  navtex.push_back(I("navtex_manufacturer", "0", NavtexConnection.Status.Manufacturer));
  for (const auto& k : navtex) ReadNum(ini, k);
  StatusRec& ns = NavtexConnection.Status;
  ns.StatusText = "?";
  std::string channel = ini.ReadString(kMain, "navtex_channel", "A");
  ns.Channel = channel.empty() ? ' ' : channel[0];
  ns.ChAtime1 = ini.ReadString(kMain, "navtex_ChAtime1", "");
  ns.ChAtime2 = ini.ReadString(kMain, "navtex_ChAtime2", "");
  ns.ChBtime1 = ini.ReadString(kMain, "navtex_ChBtime1", "");
  ns.ChBtime2 = ini.ReadString(kMain, "navtex_ChBtime2", "");

  for (int i = 0; i < 3; ++i) {
    std::string no = num::FormatInt(i + 1);
    ParseAlarmValue(ini.ReadString(kMain, "Alarm" + no, ""), *kAlarms[i]);
    kAlarms[i]->task = ini.ReadString(kMain, "AlarmAction" + no, "");
  }

  if (!ini.ReadString(kMain, "simulation_startname", "").empty()) {
    SimulateRec& s = SimulationStart;
    s.Name = ini.ReadString(kMain, "simulation_startname", "");
    s.Start.Lat = ini.ReadString(kMain, "simulation_startLAT", "0.0");
    s.Start.Lon = ini.ReadString(kMain, "simulation_startLON", "0.0");
    char ns2 = Hemisphere(ini.ReadString(kMain, "simulation_startNS", "N"));
    if (ns2 == 'N' || ns2 == 'S') s.Start.NS = ns2;
    char ew = Hemisphere(ini.ReadString(kMain, "simulation_startEW", "E"));
    if (ew == 'E' || ew == 'W') s.Start.EW = ew;
    s.Speed = TextToFloat(ini.ReadString(kMain, "simulation_speed", "5"));
    if (s.Speed > 550 || s.Speed < 0) s.Speed = 5;
    DefaultRouteSpeed = s.Speed;
    s.Course = TextToFloat(ini.ReadString(kMain, "simulation_course", "0.0"));
    if (s.Course > 360 || s.Course < 0) s.Course = 0;
  }

  WWWUpdateRec& u = UpdateSettings;
  u.url = ini.ReadString(kMain, "UpdateURL", u.url);
  u.versionfile = ini.ReadString(kMain, "VersionFile", u.versionfile);
  bool schemeOk = StartsWith(u.url, "http://") || StartsWith(u.url, "https://") || StartsWith(u.url, "ftp://");
  if (!schemeOk || u.url.find(RetiredUpdateMarker) != std::string::npos) {
    u.url = u.site1;
    u.versionfile = u.versionfile1;
  }
  u.updater = ini.ReadString(kMain, "Updater", u.updater);
  std::string automat = ini.ReadString(kMain, "wwwAutomat", "");
  if (automat == "0") u.automatic = false;
  if (automat == "1") u.automatic = true;

  MySFTPRec& f = SftpSettings;
  f.id = ini.ReadString(kSftp, "id", "");
  f.key = ini.ReadString(kSftp, "key", "");
  int32_t delay = 3500;
  if (num::ParseInt32(ini.ReadString(kSftp, "delay", "3500"), delay)) f.delay = delay;
  f.progname = ini.ReadString(kSftp, "progname", "");
  f.command = ini.ReadString(kSftp, "command", "");
  f.programdir = ini.ReadString(kSftp, "programdir", "");
  f.mediaroot = ini.ReadString(kSftp, "mediaroot", "");
  f.scriptfile = ini.ReadString(kSftp, "scriptfile", "");
  f.rmscript = ini.ReadString(kSftp, "rmscript", "yes");
  f.available = SftpAvailable(file);

  for (auto [section, flags] : {std::pair{"LineChart", &LineChartShowFlags}, std::pair{"Map", &MapShowFlags}}) {
    flags->Waypoints = ini.ReadString(section, "showWAYPOINTS", "1") == "1";
    flags->Names = ini.ReadString(section, "showNAMES", "1") == "1";
    flags->Track = ini.ReadString(section, "showTRACK", "1") == "1";
    flags->Grib = ini.ReadString(section, "showGRIB", "1") == "1";
  }

  if (gReadHook) gReadHook(ini);
}

bool WriteSettings() {
  SetFixedFormats();
  if (ProjectOpen) {
    WorkingDir = paths::ExtractFilePath(CurrentProject.projectfile);
    LastProjectFile = CurrentProject.projectfile;
  } else {
    LastProjectFile.clear();
  }
  const std::string file = OwnSettingsFile();
  SettingsFileName = file;
  IniFile ini(file);
  ini.SetFileName(file);

  ComRec& g = GpsConnection.Com;
  ComRec& a = AisConnection.Com;
  ComRec& n = NavtexConnection.Com;
  ini.WriteString(kMain, "workingdir", WorkingDir);
  ini.WriteString(kMain, "chartdir", ChartDir);
  ini.WriteString(kMain, "openlastproject", StartWithLastProject);
  ini.WriteString(kMain, "lastproject", LastProjectFile);
  g.MaxWPperRoute = MaxRoutePoints;
  std::vector<NumKey> keys = {
      I("ChartZOOM", "", LineChartZoom), F("ChartLAT", "", LineChartLat), F("ChartLON", "", LineChartLon),
      I("mem", "", UseOldFileReader),    I("cleanGRIB", "", CleanGrib),   I("sailplan", "", StoredSailPlan),
      I("MySQLServerID", "", MySqlServerId), I("gps", "", g.DeviceType), I("uploadMaxWP", "", g.uploadMaxWP),
      I("uploadMaxRoute", "", g.uploadMaxRoute), I("MaxWPperRoute", "", MaxRoutePoints),
      I("AutoUpdate", "", g.AutoUpdate), F("TrackDist", "", g.TrackDist), I("AutoCycle", "", g.AutoCycle),
      I("AutoActive", "", g.AutoActive)};
  for (const auto& k : PortKeys("", g, "", "")) keys.push_back(k);
  keys.push_back(I("GRMprotocol", "", g.Garmin.GRMprotocol));
  for (const auto& k : QueryKeys(g)) keys.push_back(k);
  for (const auto& k : {I("ais_gps", "", a.DeviceType), I("ais_alarm", "", a.alarm), I("ais_hide", "", a.hide),
                        F("ais_range", "", a.range), I("ais_AutoUpdate", "", a.AutoUpdate),
                        I("ais_AutoCycle", "", a.AutoCycle), I("ais_AutoActive", "", a.AutoActive)})
    keys.push_back(k);
  for (const auto& k : PortKeys("ais_", a, "", "")) keys.push_back(k);
  keys.push_back(I("ais_manufacturer", "", AisConnection.Status.Manufacturer));
  for (const auto& k :
       {I("navtex_device", "", n.DeviceType), I("navtex_alarm", "", n.alarm), I("navtex_hide", "", n.hide),
        F("navtex_range", "", n.range), I("navtex_AutoUpdate", "", n.AutoUpdate),
        I("navtex_AutoCycle", "", n.AutoCycle), I("navtex_AutoActive", "", n.AutoActive)})
    keys.push_back(k);
  for (const auto& k : PortKeys("navtex_", n, "", "")) keys.push_back(k);
  for (const auto& k : keys) WriteNum(ini, k);
  const StatusRec& ns = NavtexConnection.Status;
  ini.WriteString(kMain, "navtex_channel", std::string(1, ns.Channel));
  ini.WriteString(kMain, "navtex_ChAtime1", ns.ChAtime1);
  ini.WriteString(kMain, "navtex_ChAtime2", ns.ChAtime2);
  ini.WriteString(kMain, "navtex_ChBtime1", ns.ChBtime1);
  ini.WriteString(kMain, "navtex_ChBtime2", ns.ChBtime2);
  ini.WriteInteger(kMain, "navtex_manufacturer", ns.Manufacturer);

  for (int i = 0; i < 3; ++i) {
    const AlarmRec& al = *kAlarms[i];
    std::string no = num::FormatInt(i + 1);
    bool set = !al.text.empty() || al.when != 0 || al.active;
    ini.WriteString(kMain, "alarm" + no, set ? AlarmValueText(al) : "");
    ini.WriteString(kMain, "AlarmAction" + no, set ? al.task : "");
  }

  const SimulateRec& s = SimulationStart;
  ini.WriteString(kMain, "simulation_startname", s.Name);
  ini.WriteString(kMain, "simulation_startLAT", s.Start.Lat);
  ini.WriteString(kMain, "simulation_startNS", std::string(1, Upper(s.Start.NS)));
  ini.WriteString(kMain, "simulation_startLON", s.Start.Lon);
  ini.WriteString(kMain, "simulation_startEW", std::string(1, Upper(s.Start.EW)));
  ini.WriteFloat(kMain, "simulation_speed", s.Speed);
  ini.WriteFloat(kMain, "simulation_course", s.Course);

  if (SftpSettings.available) {
    const MySFTPRec& f = SftpSettings;
    ini.WriteString(kSftp, "id", f.id);
    ini.WriteInteger(kSftp, "delay", f.delay);
    ini.WriteString(kSftp, "key", f.key);
    ini.WriteString(kSftp, "progname", f.progname);
    ini.WriteString(kSftp, "command", f.command);
    ini.WriteString(kSftp, "programdir", f.programdir);
    ini.WriteString(kSftp, "mediaroot", f.mediaroot);
    ini.WriteString(kSftp, "scriptfile", paths::ExtractFileName(f.scriptfile));
    ini.WriteString(kSftp, "rmscript", f.rmscript);
  }

  const WWWUpdateRec& u = UpdateSettings;
  bool retired = u.url.find(RetiredUpdateMarker) != std::string::npos;
  ini.WriteString(kMain, "UpdateURL", retired ? u.site1 : u.url);
  ini.WriteString(kMain, "VersionFile", retired ? u.versionfile1 : u.versionfile);
  ini.WriteString(kMain, "Updater", u.updater);
  ini.WriteBool(kMain, "wwwAutomat", u.automatic);

  for (auto [section, flags] : {std::pair{"LineChart", &LineChartShowFlags}, std::pair{"Map", &MapShowFlags}}) {
    ini.WriteBool(section, "showWAYPOINTS", flags->Waypoints);
    ini.WriteBool(section, "showNAMES", flags->Names);
    ini.WriteBool(section, "showGRIB", flags->Grib);
    ini.WriteBool(section, "showTRACK", flags->Track);
  }

  if (gWriteHook) gWriteHook(ini);
  bool credentials = !ini.ReadString(kSftp, "id", "").empty() || !ini.ReadString(kSftp, "key", "").empty();
  return ini.Save(credentials);
}

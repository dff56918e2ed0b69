/*
 * Keeps the logbook days as a linked list of records and moves them between memory, a text data
 * file, XML and SQL scripts. A load or an XML import builds one record at a time from a cleared
 * one, checks its date and times, refuses a day that is already held, and only then adds a copy to
 * the list. Saving and the SQL export walk the list from oldest to newest. The file line has its
 * own field order, while XML and SQL share one column order, and several functions rely on those
 * positions.
 */
#include "dd_shipslog.h"

#include <array>
#include <unordered_set>

#include "Clock.h"
#include "Datalib.h"
#include "KeptFile.h"
#include "LogbookIds.h"
#include "MediaName.h"
#include "NumText.h"
#include "Paths.h"
#include "Readfile.h"
#include "RecordText.h"
#include "SqlScript.h"
#include "TextFile.h"
#include "Unitlib.h"
#include "UserPrompt.h"
#include "dd_track.h"

std::unique_ptr<TShipslogClass> LogbookDays;

namespace {
const bool registered = RegisterFreeStep(FreeLogbookDays, [] { LogbookDays.reset(); });

// The position in the array is the code that records and data files hold, so entries must keep
// their places. Code 3 is "1/2" for a tank but "3/4" for a battery.
const std::array<const char*, 7> kTankLevels = {"0", "1/4", "1/3", "1/2", "2/3", "3/4", "max"};
const std::array<const char*, 5> kBatteryLevels = {"0", "1/4", "1/2", "3/4", "max"};

// Texts of the day and the note may hold line breaks: the reader takes
// them back from inside the quotes.
std::string Quoted(const std::string& s) { return QuotedField(s, true); }

std::string Num(double v) { return num::FormatGeneral(v, 15); }

// The 23 values in column order.
std::array<std::string, 23> ColumnValues(const TShipslogRec& r) {
  // The order must match kColumns and ColumnList entry by entry: UpdateStatement pairs names and
  // values by index, and an INSERT matches them by position alone.
  return {IsoDateText(r.day),
          r.departure,
          r.destination,
          r.standardport,
          ColonTimeText(r.HW),
          ColonTimeText(r.sunrise),
          ColonTimeText(r.sunset),
          r.remarks,
          r.weather,
          r.food,
          Num(r.enginehours),
          Num(r.harbourdues),
          Num(r.diesel),
          LevelText(0, r.waterBB),
          LevelText(0, r.waterSB),
          LevelText(0, r.petroleum),
          LevelText(0, r.gas),
          LevelText(1, r.startbattery),
          LevelText(1, r.servicebattery),
          r.picture,
          r.pictitle,
          r.video,
          r.videotitle};
}

// These double as the XML element names, and ImportXml addresses the values by fixed index (4 to 6
// the times, 13 to 18 the levels), so a new column in the middle shifts those too.
const std::array<const char*, 23> kColumns = {
    "day",     "departure",    "destination",    "standardport", "HW",       "sunrise", "sunset",    "remarks",
    "weather", "food",         "enginehours",    "harbourdues",  "diesel",   "waterBB", "waterSB",   "petroleum",
    "gas",     "startbattery", "servicebattery", "picture",      "pictitle", "video",   "videotitle"};

// Out-of-range numbers become 0 instead of wrapping: 300 gives 0, where a bare cast would give 44.
uint8_t Level(int32_t v) { return static_cast<uint8_t>(v < 0 || v > 255 ? 0 : v); }

void NoQuotes(TShipslogRec& r) {
  for (std::string* s : {&r.departure, &r.destination, &r.standardport, &r.remarks, &r.weather, &r.picture, &r.pictitle,
                         &r.video, &r.videotitle, &r.food})
    ReplaceDoubleQuotes(*s);
}

// Exact TDateTime values as keys.
struct DayKeys {
  // The keys are whole TDateTime values, so two moments on one date with different times of day
  // count as different keys.
  std::unordered_set<double> set;
  explicit DayKeys(const TShipslogClass& s) {
    for (const TShipslogRec* p = s.Newest; p; p = p->Older) set.insert(p->day);
  }
};
}  // namespace

// Makes a blank record stamped with the present moment and always holding an empty note list. The
// links are reset too, so a record that sits in a list must not be passed here.
void ClearShipslogRec(TShipslogRec& rec) {
  // The list is moved out first because the assignment below would otherwise destroy it; the same
  // list object is then emptied and put back.
  std::unique_ptr<TIntList> list = std::move(rec.NoteList);
  rec = TShipslogRec{};
  rec.day = clk::NowLocal();
  if (list) list->Clear();
  else list = std::make_unique<TIntList>();
  rec.NoteList = std::move(list);
  rec.Flag2 = 1;
}

// Copies the contents, Id included, but leaves the target at its own place in its list. Null
// pointers and a copy onto itself do nothing.
void CopyShipslogRec(const TShipslogRec* from, TShipslogRec* to) {
  if (!from || !to || from == to) return;
  TShipslogRec* newer = to->Newer;
  TShipslogRec* older = to->Older;
  std::unique_ptr<TIntList> list;
  // The notes go into a list of the target's own, since the unique_ptr cannot be shared between
  // two records.
  CopyIntList(from->NoteList.get(), list);
  to->Id = from->Id;
  to->day = from->day;
  to->departure = from->departure;
  to->destination = from->destination;
  to->standardport = from->standardport;
  to->HW = from->HW;
  to->sunrise = from->sunrise;
  to->sunset = from->sunset;
  to->diesel = from->diesel;
  to->waterBB = from->waterBB;
  to->waterSB = from->waterSB;
  to->petroleum = from->petroleum;
  to->startbattery = from->startbattery;
  to->servicebattery = from->servicebattery;
  to->gas = from->gas;
  to->enginehours = from->enginehours;
  to->harbourdues = from->harbourdues;
  to->remarks = from->remarks;
  to->weather = from->weather;
  to->picture = from->picture;
  to->pictitle = from->pictitle;
  to->video = from->video;
  to->videotitle = from->videotitle;
  to->food = from->food;
  to->NoteList = std::move(list);
  to->OnServer = from->OnServer;
  to->Flag1 = from->Flag1;
  to->NotesPending = from->NotesPending;
  to->Flag2 = from->Flag2;
  to->Value = from->Value;
  to->Newer = newer;
  to->Older = older;
}

// An unknown scale or code gives an empty text: code 5 is "3/4" on scale 0 but has no entry on
// scale 1, whose codes end at 4.
std::string LevelText(int32_t scale, int32_t code) {
  if (scale == 0 && code >= 0 && code < static_cast<int32_t>(kTankLevels.size())) return kTankLevels[code];
  if (scale == 1 && code >= 0 && code < static_cast<int32_t>(kBatteryLevels.size())) return kBatteryLevels[code];
  return {};
}

// Text that is not in the table gives 0, the same code as the level "0", so a caller cannot tell
// the two apart.
int32_t LevelCode(int32_t scale, const std::string& text) {
  if (scale == 0)
    for (size_t i = 0; i < kTankLevels.size(); ++i)
      if (text == kTankLevels[i]) return static_cast<int32_t>(i);
  if (scale == 1)
    for (size_t i = 0; i < kBatteryLevels.size(); ++i)
      if (text == kBatteryLevels[i]) return static_cast<int32_t>(i);
  return 0;
}

void ShowXmlImportError(const std::string& element) {
  prompt::Error("XML import error on\r" + element + "\r" + "\r" + "import aborted");
}

TShipslogClass::TShipslogClass(bool loadNow, const std::string& fileName) : TLogbookList(fileName) {
  (void)registered;
  if (loadNow) LoadFromFile();
}

// Compares day numbers, so the time of day does not matter here, unlike in FindByDay, which needs
// the exact value.
bool TShipslogClass::IsNewDay(TDateTime date) const {
  const int32_t d = DayNumber(date);
  for (const TShipslogRec* p = Newest; p; p = p->Older)
    if (DayNumber(p->day) == d) return false;
  return true;
}

TShipslogRec* TShipslogClass::FindByDay(TDateTime day) const {
  for (TShipslogRec* p = Newest; p; p = p->Older)
    if (p->day == day) return p;
  return nullptr;
}

// The list gets its own heap copy, and double quotes are replaced in that copy only. Nothing here
// checks for a repeated day or sets an Id; callers do that first.
void TShipslogClass::Add(const TShipslogRec& rec) {
  auto* n = new TShipslogRec;
  CopyShipslogRec(&rec, n);
  NoQuotes(*n);
  LinkNewest(n);
}

// The field order is the file format: LoadFromFile reads the tokens back by position, so both must
// change together. It differs from the SQL column order, for example in placing picture before the
// levels. The note list is not written.
std::string ShipslogLine(const TShipslogRec& r) {
  std::string s = num::FormatInt(r.Id);
  for (const std::string& t :
       {IsoDateText(r.day), r.departure, r.destination, r.standardport, ColonTimeText(r.HW), ColonTimeText(r.sunrise),
        ColonTimeText(r.sunset), r.remarks, r.weather, r.food, r.picture, r.pictitle})
    s += " " + Quoted(t);
  // The marker tells the reader that two video texts follow; in a line without it, the waterBB
  // number stands at this place.
  s += " v2 " + Quoted(r.video) + " " + Quoted(r.videotitle);
  for (int v : {r.waterBB, r.waterSB, r.petroleum, r.gas, r.startbattery, r.servicebattery})
    s += " " + num::FormatInt(v);
  for (double v : {r.diesel, r.enginehours, r.harbourdues}) s += " " + FileRealText(v);
  s += " " + num::FormatInt(r.Value);
  for (int v : {r.OnServer, r.Flag1, r.Flag2}) s += v ? " 1" : " 0";
  return s;
}

std::string TShipslogClass::SectionText() const {
  tf::TextWriter w;
  w.WriteLine("[SHIPSLOG] " + num::FormatInt(Count));
  // Oldest first, so that adding each record at the newest end rebuilds the same order.
  for (const TShipslogRec* p = Oldest; p; p = p->Newer) w.WriteLine(ShipslogLine(*p));
  w.WriteLine("");
  return w.Content();
}

bool TShipslogClass::SaveToFile() {
  // The order matters: the file as read must be kept before it is written over, and if that fails
  // nothing is written. Either failure leaves IsModified as it was, so the changes still count as
  // unsaved.
  if (!KeepFileAsRead(FileName, FileLostRecords) || !tf::SaveFileAtomic(FileName, SectionText())) return false;
  IsModified = false;
  return true;
}

// Adds to whatever the list already holds. The work is split in two: parse consumes the tokens of
// a record, and take then judges the values and adds the record.
bool TShipslogClass::LoadFromFile() {
  FormatSettings.ShortDateFormat = "yyyy-mm-dd";
  // Starts with the days already in the list and grows with each accepted one, so it catches
  // repeats within the file as well.
  DayKeys keys(*this);
  LoadedIds<TShipslogRec> ids(Newest);
  // Shared by both lambdas: parse fills them and take finishes the record from them, so they hold
  // one record at a time.
  TShipslogRec r;
  std::string date, hw, rise, set;
  const auto parse = [&](TextIn& in) {
    // Without this, values of the previous record would linger, such as its video texts when the
    // next line has no "v2" part.
    ClearShipslogRec(r);
    r.Id = ReadLongint(in);
    date = ReadNextQuoted(in);
    // A date text of "empty" stands for a record without contents. It is dropped, and the list is
    // marked modified because it now differs from the file.
    if (date == "empty") {
      SkipToken(in);
      IsModified = true;
      return SectionRecord::Skipped;
    }
    r.departure = ReadNextQuoted(in);
    r.destination = ReadNextQuoted(in);
    r.standardport = ReadNextQuoted(in);
    hw = ReadNextQuoted(in);
    rise = ReadNextQuoted(in);
    set = ReadNextQuoted(in);
    r.remarks = ReadNextQuoted(in);
    r.weather = ReadNextQuoted(in);
    r.food = ReadNextQuoted(in);
    r.picture = ReadNextQuoted(in);
    r.pictitle = ReadNextQuoted(in);
    const std::string form = ReadToken(in);
    int32_t v = 0;
    if (form == "v2") {
      r.video = ReadNextQuoted(in);
      r.videotitle = ReadNextQuoted(in);
      r.waterBB = ReadByteCode(in);
    } else if (IsIntegerText(form) && num::ParseInt32(form, v)) {
      // With no marker the token is itself the waterBB code: "3" is stored as 3, while "300" is
      // marked bad and stored as 0.
      if (v < 0 || v > 255) in.MarkBadToken();
      r.waterBB = Level(v);
    } else {
      in.MarkBadToken();  // neither form: the fields are out of place
    }
    r.waterSB = ReadByteCode(in);
    r.petroleum = ReadByteCode(in);
    r.gas = ReadByteCode(in);
    r.startbattery = ReadByteCode(in);
    r.servicebattery = ReadByteCode(in);
    r.diesel = ReadDouble(in);
    r.enginehours = ReadDouble(in);
    r.harbourdues = ReadDouble(in);
    r.Value = ReadLongint(in);
    r.OnServer = ReadInteger(in) != 0;
    r.Flag1 = ReadInteger(in) != 0;
    r.Flag2 = ReadInteger(in) != 0;
    // If the text ran out on the way, the last fields were not really read, so the record is
    // reported as cut short and not as taken.
    return in.Exhausted() ? SectionRecord::CutShort : SectionRecord::Taken;
  };
  const auto take = [&] {
    TDateTime d = 0, t1 = 0, t2 = 0, t3 = 0;
    // All four texts are parsed into locals before the record is touched, so one unreadable date
    // or time refuses the whole record.
    if (!ParseIsoDate(date, d) || !ParseColonTime(hw, t1) || !ParseColonTime(rise, t2) || !ParseColonTime(set, t3))
      return SectionRecord::BadMoment;
    r.day = d;
    r.HW = t1;
    r.sunrise = t2;
    r.sunset = t3;
    // Insert reports false for a day already present. It comes after the date checks, so a refused
    // record does not block a later good one of the same day.
    if (!keys.set.insert(r.day).second) {
      prompt::Info(IsoDateText(r.day) + " already in database, data skipped");
      return SectionRecord::Duplicate;
    }
    return ids.Add(*this, r);
  };
  const bool found =
      LoadSection("[SHIPSLOG]", "Shipslog", [&](TextIn& in) { return ReadRecordText(in, parse, take); });
  // Runs after the whole section is read, when the Ids brought by the file are already in the
  // list.
  LoadedIds<TShipslogRec>::GiveNewIds(*this);
  return found;
}

// Takes the 23 columns by element name and gives each record a fresh Id, as none is read from the
// XML. Value and the flags are set to fixed values.
void TShipslogClass::ImportXml(const std::string& fileName) {
  DayKeys keys(*this);
  ImportXmlRecords(fileName, "<logbook>", "Shipslog", [&](const std::string& record, std::string& duplicate) {
    TShipslogRec r;
    ClearShipslogRec(r);
    r.Id = NextId();
    std::array<std::string, 23> v;
    for (size_t i = 0; i < kColumns.size(); ++i) v[i] = XmlUnescape(ElementValue(record, kColumns[i]));
    // A missing day aborts the import, whereas a day or time that does not parse only refuses its
    // own record.
    if (v[0].empty()) {
      ShowXmlImportError("day");
      return XmlRecord::Abort;
    }
    TDateTime d = 0;
    bool ok = ParseIsoDate(v[0], d);
    r.day = d;
    TDateTime* times[] = {&r.HW, &r.sunrise, &r.sunset};
    // Entries 4, 5 and 6 are HW, sunrise and sunset. An empty one keeps the cleared value and is
    // no error.
    for (int k = 0; k < 3; ++k)
      if (!v[4 + k].empty() && !ParseColonTime(v[4 + k], *times[k])) ok = false;
    if (!ok) return XmlRecord::BadMoment;
    auto text = [&](size_t i, std::string& field) {
      if (!v[i].empty()) field = v[i];
    };
    text(1, r.departure);
    text(2, r.destination);
    text(3, r.standardport);
    text(7, r.remarks);
    text(8, r.weather);
    text(9, r.food);
    if (!v[10].empty()) r.enginehours = TextToFloat(v[10]);
    if (!v[11].empty()) r.harbourdues = TextToFloat(v[11]);
    if (!v[12].empty()) r.diesel = TextToFloat(v[12]);
    uint8_t* levels[] = {&r.waterBB, &r.waterSB, &r.petroleum, &r.gas, &r.startbattery, &r.servicebattery};
    // Entries 13 to 16 use the tank scale, 17 and 18 the battery scale: "3/4" becomes 5 in entry
    // 13 but 3 in entry 17.
    for (int k = 0; k < 6; ++k)
      if (!v[13 + k].empty()) *levels[k] = Level(LevelCode(k < 4 ? 0 : 1, v[13 + k]));
    r.picture = HoldableMediaBase(v[19]);
    text(20, r.pictitle);
    r.video = HoldableMediaBase(v[21]);
    text(22, r.videotitle);
    r.Value = 0;
    r.OnServer = 1;
    r.Flag1 = 0;
    r.Flag2 = 0;
    if (!keys.set.insert(r.day).second) {
      // The message is handed back through the parameter, not shown here as the file load does.
      duplicate = IsoDateText(r.day) + " already in database, data skipped";
      return XmlRecord::Duplicate;
    }
    Add(r);
    return XmlRecord::Read;
  });
}

std::string TShipslogClass::ColumnList() {
  return "(day,departure,destination,standardport,HW,sunrise,sunset,remarks,weather,food,enginehours,harbourdues,"
         "diesel,waterBB,waterSB,petroleum,gas,startbattery,servicebattery,picture,pictitle,video,videotitle) ";
}

std::string TShipslogClass::ValuesStatement(const TShipslogRec& rec) { return ValuesText(ColumnValues(rec)); }

// Yields only the part from SET onwards. The loop starts at 1 because day is the key and goes into
// WHERE, so a row stored under a different day is not matched.
std::string TShipslogClass::UpdateStatement(const TShipslogRec& rec) {
  std::string s = " SET ";
  const auto values = ColumnValues(rec);
  for (size_t i = 1; i < values.size(); ++i)
    s += std::string(i > 1 ? "," : "") + kColumns[i] + "=" + SqlLiteral(values[i]);
  return s + " WHERE day=" + SqlLiteral(values[0]);
}

namespace {
// The enum texts must equal kTankLevels and kBatteryLevels, since rows carry the text and not the
// code. The DECIMAL sizes limit the amounts: diesel holds up to 99.9 and harbourdues up to 999.99.
const char* kCreateLogbook =
    "CREATE TABLE logbook (day DATE NOT NULL PRIMARY KEY,departure VARCHAR(35) NOT NULL,destination VARCHAR(35) NOT "
    "NULL,standardport VARCHAR(35) NOT NULL,HW TIME NOT NULL,sunrise TIME NOT NULL,sunset TIME NOT NULL,remarks "
    "LONGTEXT NOT NULL,weather MEDIUMTEXT NOT NULL,food MEDIUMTEXT NOT NULL,enginehours DECIMAL(8,2) NOT "
    "NULL,harbourdues DECIMAL(5,2) NOT NULL,diesel DECIMAL(3,1) NOT NULL,waterBB "
    "enum('0','1/4','1/3','1/2','2/3','3/4','max') NOT NULL,waterSB enum('0','1/4','1/3','1/2','2/3','3/4','max') NOT "
    "NULL,petroleum enum('0','1/4','1/3','1/2','2/3','3/4','max') NOT NULL,gas "
    "enum('0','1/4','1/3','1/2','2/3','3/4','max') NOT NULL,startbattery enum('0','1/4','1/2','3/4','max') NOT "
    "NULL,servicebattery enum('0','1/4','1/2','3/4','max') NOT NULL,picture VARCHAR(128) NOT NULL,pictitle "
    "VARCHAR(128) NOT NULL,video VARCHAR(128) NOT NULL,videotitle VARCHAR(128) NOT NULL);";
}

std::string TShipslogClass::SqlInsertLines() const {
  tf::TextWriter w;
  for (const TShipslogRec* p = Oldest; p; p = p->Newer)
    w.WriteLine("INSERT INTO logbook " + ColumnList() + ValuesStatement(*p));
  return w.Content();
}

bool TShipslogClass::ExportSql(const std::string& fileName) {
  return ExportSqlScript(fileName, "No Ships Log data for Export available", kCreateLogbook, SqlInsertLines());
}

// Together with AppendSqlInserts this splits the export in two steps; the table has to be created
// before the rows go in.
void TShipslogClass::WriteSqlCreate(const std::string& fileName) { WriteSqlScriptCreate(fileName, kCreateLogbook); }

void TShipslogClass::AppendSqlInserts(const std::string& fileName) { AppendSqlScript(fileName, SqlInsertLines()); }

/*
 * Keeps the ship's log notes in a linked list and moves them between that list, the log file, XML
 * files and SQL text. LoadFromFile and ImportXml both build one record at a time, refuse a moment
 * that is already held, and then add the record. SaveToFile replaces just the notes' part of the
 * file, while SaveShipsLog writes days and notes together. Import and SQL rest on one column
 * order, shared by kColumns, ColumnValues and ColumnList. LinkNotesToDays derives the days' note
 * lists from the notes' dates, so the links are stale after a change of notes or dates until it
 * runs again.
 */
#include "dd_lognotes.h"

#include <array>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Clock.h"
#include "Datalib.h"
#include "Dynrec.h"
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
#include "dd_shipslog.h"
#include "dd_track.h"

std::unique_ptr<TLogNoteClass> LogbookNotes;

namespace {
// Registered during static initialisation; the step destroys the store by resetting its pointer.
const bool registered = RegisterFreeStep(FreeLogbookNotes, [] { LogbookNotes.reset(); });

// The place in an array is the code held in the record and written to the file, and the texts are
// those of the enum columns in kCreateNotes. Moving an entry would give stored codes another
// meaning: foresail 2 is "genua".
const std::array<const char*, 3> kNoteTypes = {"depart", "arrival", "note"};
const std::array<const char*, 5> kForesails = {"0", "highaspect", "genua", "jager", "standard"};
const std::array<const char*, 5> kMainsails = {"0", "max", "flat", "reef1", "reef2"};

template <size_t N>
std::string CodeText(const std::array<const char*, N>& table, int32_t code) {
  return code >= 0 && code < static_cast<int32_t>(N) ? table[static_cast<size_t>(code)] : "";
}
// An unknown text gives 0, the same as the first entry, so the caller cannot tell the two apart.
template <size_t N>
int32_t TextCode(const std::array<const char*, N>& table, const std::string& text) {
  for (size_t i = 0; i < N; ++i)
    if (text == table[i]) return static_cast<int32_t>(i);
  return 0;
}

// Texts of the day and the note may hold line breaks: the reader takes
// them back from inside the quotes.
std::string Quoted(const std::string& s) { return QuotedField(s, true); }

std::string Num(double v) { return num::FormatGeneral(v, 15); }
// A value outside 0 to 255 becomes 0 instead of wrapping: 258 gives 0, where a plain cast would
// give 2.
uint8_t Code(int32_t v) { return static_cast<uint8_t>(v < 0 || v > 255 ? 0 : v); }

// ColumnValues, ColumnList and the indexes in ImportXml follow this order, so a column added or
// moved here has to change there too.
const std::array<const char*, 20> kColumns = {"noteday",    "notetime",  "notetype", "note",      "id_waypoint",
                                              "heading",    "log",       "speed",    "depth",     "foresail",
                                              "mainsail",   "barometer", "winddire", "windspeed", "tidaldire",
                                              "tidalspeed", "picture",   "pictitle", "video",     "videotitle"};

std::array<std::string, 20> ColumnValues(const TLogNoteRec& r) {
  return {IsoDateText(r.noteday),
          ColonTimeText(r.notetime),
          NoteTypeText(r.notetype),
          r.note,
          r.id_waypoint,
          num::FormatInt(r.heading),
          Num(r.log),
          Num(r.speed),
          Num(r.depth),
          ForesailText(r.foresail),
          MainsailText(r.mainsail),
          num::FormatInt(r.barometer),
          num::FormatInt(r.winddire),
          Num(r.windspeed),
          num::FormatInt(r.tidaldire),
          Num(r.tidalspeed),
          r.picture,
          r.pictitle,
          r.video,
          r.videotitle};
}

// A note's moment: the day and the second of the day.
int64_t MomentKey(TDateTime day, TDateTime time) {
  // The product needs 64 bits: day 45000 at 10:00:00 gives 45000 * 86400 + 36000 = 3888036000,
  // beyond the int32_t range.
  return static_cast<int64_t>(DayNumber(day)) * 86400 + SecondOfDay(time);
}

// The moments held when a load or import begins. Callers insert the new ones as they go, which
// also catches two records of one moment within the same input.
struct MomentKeys {
  std::unordered_set<int64_t> set;
  explicit MomentKeys(const TLogNoteClass& s) {
    for (const TLogNoteRec* p = s.Newest; p; p = p->Older) set.insert(MomentKey(p->noteday, p->notetime));
  }
};

std::string DuplicateText(const TLogNoteRec& r) {
  return IsoDateText(r.noteday) + "," + ColonTimeText(r.notetime) + " already in database, data skipped";
}
}  // namespace

// Both fields get the full current moment; MomentKey and FindByDateTime take the day from one and
// the second of the day from the other.
void ClearLogNoteRec(TLogNoteRec& rec) {
  rec = TLogNoteRec{};
  rec.noteday = clk::NowLocal();
  rec.notetime = rec.noteday;
  rec.Flag2 = 1;
}

// The target keeps its own neighbours, so a node that stands in a list can be overwritten without
// breaking the chain.
void CopyLogNoteRec(const TLogNoteRec* from, TLogNoteRec* to) {
  if (!from || !to || from == to) return;
  TLogNoteRec* newer = to->Newer;
  TLogNoteRec* older = to->Older;
  *to = *from;
  to->Newer = newer;
  to->Older = older;
}

std::string NoteTypeText(int32_t code) { return CodeText(kNoteTypes, code); }
std::string ForesailText(int32_t code) { return CodeText(kForesails, code); }
std::string MainsailText(int32_t code) { return CodeText(kMainsails, code); }

int32_t NoteTypeCode(const std::string& text) {
  if (text == "note") return 2;
  if (text == "arrival") return 1;
  return 0;
}

int32_t SailCode(int32_t kind, const std::string& text) {
  if (kind == 0) return TextCode(kForesails, text);
  if (kind == 1) return TextCode(kMainsails, text);
  return 0;
}

void ShowNoteXmlImportError(const std::string& element) { ShowXmlImportError(element); }

TLogNoteClass::TLogNoteClass(bool loadNow, const std::string& fileName) : TLogbookList(fileName) {
  (void)registered;
  if (loadNow) LoadFromFile();
}

// Walks from the newest, so of several notes at one moment the last one added is returned.
TLogNoteRec* TLogNoteClass::FindByDateTime(TDateTime date, TDateTime time) const {
  const int32_t d = DayNumber(date);
  const int32_t s = SecondOfDay(time);
  for (TLogNoteRec* p = Newest; p; p = p->Older)
    if (DayNumber(p->noteday) == d && SecondOfDay(p->notetime) == s) return p;
  return nullptr;
}

// Double quotes inside the texts are replaced before the node is linked, because LogNoteLine puts
// these texts between quotes and the reader finds their ends by them.
void TLogNoteClass::Add(const TLogNoteRec& rec) {
  auto* n = new TLogNoteRec;
  CopyLogNoteRec(&rec, n);
  for (std::string* s : {&n->note, &n->id_waypoint, &n->picture, &n->pictitle, &n->video, &n->videotitle})
    ReplaceDoubleQuotes(*s);
  LinkNewest(n);
}

// The order of the fields is the file format: parse in LoadFromFile reads them back one by one in
// this order. The word v2 announces the two video texts that stand before Value.
std::string LogNoteLine(const TLogNoteRec& r) {
  std::string s = num::FormatInt(r.Id) + " " + Quoted(IsoDateText(r.noteday)) + " " +
                  Quoted(ColonTimeText(r.notetime)) + " " + num::FormatInt(r.notetype) + " " + Quoted(r.note) + " " +
                  Quoted(r.id_waypoint);
  for (double v : {r.log, r.speed, r.depth}) s += " " + FileRealText(v);
  for (int32_t v : {r.heading, r.barometer, int32_t{r.foresail}, int32_t{r.mainsail}, r.winddire})
    s += " " + num::FormatInt(v);
  s += " " + FileRealText(r.windspeed) + "  " + num::FormatInt(r.tidaldire) + " " + FileRealText(r.tidalspeed);
  s += " " + Quoted(r.picture) + " " + Quoted(r.pictitle) + " v2 " + Quoted(r.video) + " " + Quoted(r.videotitle);
  s += " " + num::FormatInt(r.Value);
  for (int v : {r.OnServer, r.Flag1, r.Flag2}) s += v ? " 1" : " 0";
  return s;
}

std::string TLogNoteClass::SectionText() const {
  tf::TextWriter w;
  w.WriteLine("[LOGNOTE] " + num::FormatInt(Count));
  for (const TLogNoteRec* p = Oldest; p; p = p->Newer) w.WriteLine(LogNoteLine(*p));
  w.WriteLine("");
  return w.Content();
}

namespace {
// The file's content up to its "[LOGNOTE]" line (not one inside a day's text).
std::string WithoutNotes(const std::string& content) {
  // Without such a line the whole content is kept, and SaveToFile then puts the section behind it.
  const size_t at = LogSectionLine(content, "[LOGNOTE]");
  return at == std::string::npos ? content : content.substr(0, at);
}
}  // namespace

bool TLogNoteClass::SaveToFile() {
  if (!KeepFileAsRead(FileName, FileLostRecords)) return false;
  std::string content;
  // An existing file that cannot be read ends the save: going on with empty content would write
  // the notes alone and lose the days.
  if (tf::FileExists(FileName) && !tf::ReadWholeFile(FileName, content)) return false;
  if (!tf::SaveFileAtomic(FileName, WithoutNotes(content) + SectionText())) return false;
  IsModified = false;
  return true;
}

// parse reads the fields of one record into r, date and time; take then checks the moment and adds
// r. Because r is shared by all records, parse clears it first, so nothing of the previous record
// remains.
bool TLogNoteClass::LoadFromFile() {
  FormatSettings.ShortDateFormat = "yyyy-mm-dd";
  MomentKeys keys(*this);
  LoadedIds<TLogNoteRec> ids(Newest);
  TLogNoteRec r;
  std::string date, time;
  const auto parse = [&](TextIn& in) {
    ClearLogNoteRec(r);
    r.Id = ReadLongint(in);
    date = ReadNextQuoted(in);
    // Such a record has one more token behind the date, which is skipped so that the next record
    // starts in the right place.
    if (date == "empty") {
      SkipToken(in);
      IsModified = true;
      return SectionRecord::Skipped;
    }
    time = ReadNextQuoted(in);
    r.notetype = ReadByteCode(in);
    r.note = ReadNextQuoted(in);
    r.id_waypoint = ReadNextQuoted(in);
    r.log = ReadDouble(in);
    r.speed = ReadDouble(in);
    r.depth = ReadDouble(in);
    r.heading = ReadInteger(in);
    r.barometer = ReadInteger(in);
    r.foresail = ReadByteCode(in);
    r.mainsail = ReadByteCode(in);
    r.winddire = ReadInteger(in);
    r.windspeed = ReadDouble(in);
    r.tidaldire = ReadInteger(in);
    r.tidalspeed = ReadDouble(in);
    r.picture = ReadNextQuoted(in);
    r.pictitle = ReadNextQuoted(in);
    // Two layouts are told apart by this token. With v2, the video texts and then Value follow;
    // otherwise the token itself is Value, as in a line that goes from the picture title straight
    // to 0 0 0 1.
    const std::string form = ReadToken(in);
    int32_t v = 0;
    if (form == "v2") {
      r.video = ReadNextQuoted(in);
      r.videotitle = ReadNextQuoted(in);
      r.Value = ReadInteger(in);
    } else if (IsIntegerText(form) && num::ParseInt32(form, v)) {
      r.Value = v;
    } else {
      in.MarkBadToken();  // neither form: the fields are out of place
    }
    r.OnServer = ReadInteger(in) != 0;
    r.Flag1 = ReadInteger(in) != 0;
    r.Flag2 = ReadInteger(in) != 0;
    // Tested after the last field, so a record broken off by the end of the file is reported as
    // cut short and does not reach the list.
    return in.Exhausted() ? SectionRecord::CutShort : SectionRecord::Taken;
  };
  const auto take = [&] {
    TDateTime d = 0, t = 0;
    if (!ParseIsoDate(date, d) || !ParseColonTime(time, t)) return SectionRecord::BadMoment;
    r.noteday = d;
    r.notetime = t;
    // insert fails when the moment is known, so the first note of a moment stays and a later one
    // is reported and dropped.
    if (!keys.set.insert(MomentKey(d, t)).second) {
      prompt::Info(DuplicateText(r));
      return SectionRecord::Duplicate;
    }
    return ids.Add(*this, r);
  };
  const bool found =
      LoadSection("[LOGNOTE]", "LogNote", [&](TextIn& in) { return ReadRecordText(in, parse, take); });
  LoadedIds<TLogNoteRec>::GiveNewIds(*this);
  return found;
}

// An element that is empty or absent mostly leaves the value set by ClearLogNoteRec. A record
// without noteday aborts the import; one with an unreadable moment is refused by itself.
void TLogNoteClass::ImportXml(const std::string& fileName) {
  MomentKeys keys(*this);
  ImportXmlRecords(fileName, "<notes>", "LogNote", [&](const std::string& record, std::string& duplicate) {
    TLogNoteRec r;
    ClearLogNoteRec(r);
    r.Id = NextId();
    std::array<std::string, 20> v;
    for (size_t i = 0; i < kColumns.size(); ++i) v[i] = XmlUnescape(ElementValue(record, kColumns[i]));
    if (v[0].empty()) {
      ShowNoteXmlImportError("noteday");
      return XmlRecord::Abort;
    }
    TDateTime d = 0, t = 0;
    // A missing time is accepted and leaves the current time in the note, but a time that is
    // present and unreadable refuses the record.
    if (!ParseIsoDate(v[0], d) || (!v[1].empty() && !ParseColonTime(v[1], t))) return XmlRecord::BadMoment;
    r.noteday = d;
    if (!v[1].empty()) r.notetime = t;
    if (!v[2].empty()) r.notetype = Code(NoteTypeCode(v[2]));
    if (!v[3].empty()) r.note = v[3];
    if (!v[4].empty()) r.id_waypoint = v[4];
    // Fields and column indexes are paired by position: the third pair puts column 12, winddire,
    // into r.winddire.
    int32_t* ints[] = {&r.heading, &r.barometer, &r.winddire, &r.tidaldire};
    const size_t intCols[] = {5, 11, 12, 14};
    for (int k = 0; k < 4; ++k)
      if (!v[intCols[k]].empty()) *ints[k] = TextToInt(v[intCols[k]]);
    double* reals[] = {&r.log, &r.speed, &r.depth, &r.windspeed, &r.tidalspeed};
    const size_t realCols[] = {6, 7, 8, 13, 15};
    for (int k = 0; k < 5; ++k)
      if (!v[realCols[k]].empty()) *reals[k] = TextToFloat(v[realCols[k]]);
    if (!v[9].empty()) r.foresail = Code(SailCode(0, v[9]));
    if (!v[10].empty()) r.mainsail = Code(SailCode(1, v[10]));
    r.picture = HoldableMediaBase(v[16]);
    if (!v[17].empty()) r.pictitle = v[17];
    r.video = HoldableMediaBase(v[18]);
    if (!v[19].empty()) r.videotitle = v[19];
    r.Value = 0;
    // ClearLogNoteRec leaves Flag2 at 1 and OnServer at 0, so an imported note needs both set
    // here.
    r.OnServer = 1;
    r.Flag1 = 0;
    r.Flag2 = 0;
    // The key is taken from r and not from the texts, so a note that got the current time is
    // checked as well.
    if (!keys.set.insert(MomentKey(r.noteday, r.notetime)).second) {
      duplicate = DuplicateText(r);
      return XmlRecord::Duplicate;
    }
    Add(r);
    return XmlRecord::Read;
  });
}

std::string TLogNoteClass::ColumnList() {
  return "(noteday,notetime,notetype,note,id_waypoint,heading,log,speed,depth,foresail,mainsail,barometer,winddire,"
         "windspeed,tidaldire,tidalspeed,picture,pictitle,video,videotitle) ";
}

std::string TLogNoteClass::ValuesStatement(const TLogNoteRec& rec) { return ValuesText(ColumnValues(rec)); }

// Gives the part behind the table name, " SET noteday=...,notetime=... WHERE id_nr=...". The row
// is chosen by serverKey, which need not equal the note's own Id.
std::string TLogNoteClass::UpdateStatement(const TLogNoteRec& rec, int32_t serverKey) {
  std::string s = " SET ";
  const auto values = ColumnValues(rec);
  for (size_t i = 0; i < values.size(); ++i) s += std::string(i ? "," : "") + kColumns[i] + "=" + SqlLiteral(values[i]);
  return s + " WHERE id_nr=" + SqlLiteral(num::FormatInt(serverKey));
}

namespace {
const char* kCreateNotes =
    "CREATE TABLE notes (id_nr INT NOT NULL AUTO_INCREMENT PRIMARY KEY,noteday DATE NOT NULL,notetime TIME NOT "
    "NULL,notetype enum('depart','arrival','note') NOT NULL,note VARCHAR(65) NOT NULL,id_waypoint VARCHAR(35) NOT "
    "NULL,heading INT(11) NOT NULL,log DECIMAL(8,2) NOT NULL,speed DECIMAL(2,1) NOT NULL,depth DECIMAL(10,1) NOT "
    "NULL,foresail enum('0','highaspect','genua','jager','standard') NOT NULL,mainsail "
    "enum('0','max','flat','reef1','reef2') NOT NULL,barometer INT(11) NOT NULL,winddire INT(11) NOT NULL,windspeed "
    "DECIMAL(2,1) NOT NULL,tidaldire INT(11) NOT NULL,tidalspeed DECIMAL(2,1) NOT NULL,picture VARCHAR(128) NOT "
    "NULL,pictitle VARCHAR(128) NOT NULL,video VARCHAR(128) NOT NULL,videotitle VARCHAR(128) NOT NULL);";
}

std::string TLogNoteClass::SqlInsertLines() const {
  tf::TextWriter w;
  for (const TLogNoteRec* p = Oldest; p; p = p->Newer) {
    std::string values = ValuesStatement(*p);
    // The first 8 characters are "VALUES (", replaced by the same text with the id behind it.
    // ColumnList likewise loses its opening bracket by substr(1), so id_nr stands first in both
    // lists.
    values.replace(0, 8, "VALUES (" + SqlLiteral(num::FormatInt(p->Id)) + ",");
    w.WriteLine("INSERT INTO notes (id_nr," + ColumnList().substr(1) + values);
  }
  return w.Content();
}

bool TLogNoteClass::ExportSql(const std::string& fileName) {
  return ExportSqlScript(fileName, "No LogNote data for Export available", kCreateNotes, SqlInsertLines());
}

void TLogNoteClass::WriteSqlCreate(const std::string& fileName) { WriteSqlScriptCreate(fileName, kCreateNotes); }

void TLogNoteClass::AppendSqlInserts(const std::string& fileName) { AppendSqlScript(fileName, SqlInsertLines()); }

// ---------------------------------------------------------------------------

bool SaveShipsLog(TShipslogClass& days, TLogNoteClass& notes) {
  // Both stores were read from the one file: it is kept as read once.
  bool lost = days.FileLostRecords || (notes.FileLostRecords && notes.FileName == days.FileName);
  // When the old file cannot be kept, nothing is written and the flags stay as they were.
  if (!KeepFileAsRead(days.FileName, lost)) return false;
  days.FileLostRecords = false;
  // Notes that came from another file keep their flag, since that file has not been kept here.
  if (notes.FileName == days.FileName) notes.FileLostRecords = false;
  if (!tf::SaveFileAtomic(days.FileName, days.SectionText() + notes.SectionText())) {
    SaveReport::NotWritten("Shipslog : Write to disk error !", days.FileName);
    return false;
  }
  days.IsModified = false;
  notes.IsModified = false;
  return true;
}

// The links are rebuilt even when the save failed; the result speaks of the save alone.
bool RelinkShipsLog() {
  if (!LogbookDays || !LogbookNotes) return false;
  const bool ok = SaveShipsLog(*LogbookDays, *LogbookNotes);
  LinkNotesToDays();
  return ok;
}

// Groups the notes by day number first, so the days need one lookup each instead of a walk over
// all notes.
void LinkNotesToDays() {
  if (!LogbookDays || !LogbookNotes) return;
  std::unordered_map<int32_t, std::vector<const TLogNoteRec*>> byDay;  // newest first
  for (const TLogNoteRec* n = LogbookNotes->Newest; n; n = n->Older) byDay[DayNumber(n->noteday)].push_back(n);
  for (TShipslogRec* d = LogbookDays->Newest; d; d = d->Older) {
    if (!d->NoteList) {
      prompt::Error("Fatal error, no NotesList in ShipsLog");
      continue;
    }
    // Cleared before the lookup, so a day whose last note was moved or deleted ends with an empty
    // list.
    d->NoteList->Clear();
    auto it = byDay.find(DayNumber(d->day));
    if (it == byDay.end()) continue;
    std::unordered_set<int32_t> ids;
    // Two notes of one day that share an Id give one link, and the newer note comes first.
    for (const TLogNoteRec* n : it->second)
      if (ids.insert(n->Id).second) d->NoteList->Add(d->NoteList->MaxKey() + 1, n->Id);
  }
}

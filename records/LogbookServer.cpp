/*
 * Moves days and notes between the local log and two MySQL tables and asks the user before an
 * upload changes existing data. Rows become records by column position, with their texts turned
 * into dates, times, numbers and codes; the column and value texts of the other direction come
 * from the store classes. PullServerDays works in two passes joined by the NotesPending mark, so
 * notes not fetched in one call are fetched in a later one. LogbookConnect comes first, as the
 * other queries use its session.
 */
#include "records/LogbookServer.h"

#include <algorithm>

#include "core/MediaName.h"
#include "core/RecordText.h"
#include "core/Unitlib.h"
#include "core/UserPrompt.h"
#include "core/dd_lognotes.h"
#include "core/dd_shipslog.h"

namespace {

// The highest positions read below are 22 and 20, so these widths must hold before a row is
// indexed. A longer row passes and its extra columns are ignored.
constexpr size_t kDayColumns = 23;
constexpr size_t kNoteColumns = 21;  // id_nr first

bool Listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Text that is no date gives 0, which the row readers take as a reason to refuse the row.
TDateTime DateOf(const std::string& text) {
  TDateTime d = 0;
  return TryIsoDateToDate(text, d) ? d : 0;
}

// An unreadable time also becomes 0, but the row is still kept.
TDateTime TimeOf(const std::string& text) {
  TDateTime t = 0;
  return TryColonTimeToTime(text, t) ? t : 0;
}

// A code that does not fit a byte becomes 0 instead of wrapping round: 255 stays, 256 and -1 give
// 0.
uint8_t Small(int32_t v) { return static_cast<uint8_t>(v < 0 || v > 255 ? 0 : v); }

}  // namespace

// Splits at the colons into two or three parts of one or two digits. "7:05" gives 7, 5 and 0
// seconds; "7", "7:" and "007:05" are refused.
bool ParseTimeText(const std::string& text, TDateTime& time) {
  std::string t = text;
  while (!t.empty() && t.front() == ' ') t.erase(0, 1);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  int parts[3] = {0, 0, 0};
  int count = 0;
  size_t start = 0;
  for (;;) {
    const size_t colon = t.find(':', start);
    const std::string part = t.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // The count test stops a fourth part before it is written past the end of parts.
    if (count == 3 || part.empty() || part.size() > 2) return false;
    for (char c : part)
      if (c < '0' || c > '9') return false;
    parts[count++] = part.size() == 1 ? part[0] - '0' : (part[0] - '0') * 10 + (part[1] - '0');
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return false;
  return dt::TryEncodeTime(parts[0], parts[1], parts[2], 0, time);
}

std::string SqlDateText(TDateTime date) { return IsoDateText(date); }
std::string SqlTimeText(TDateTime time) { return ColonTimeText(time); }

bool LogbookConnect(TSQLdata& session, LogbookConnection& shown, std::string& errorText) {
  shown = LogbookConnection{};
  std::string stateText;
  const bool logbook = MySqlConnect(session, shown.Charset, stateText, shown.Hint, "logbook", errorText);
  shown.Names = session.Names;
  // This longer text must be tested first, because it also begins with "no MySQL" and would match
  // the test for the missing database.
  if (stateText.rfind("no MySQL connection", 0) == 0) {
    shown.Status = "not connected with MySQL server";
    if (stateText == "no MySQL connection") errorText.clear();  // the status says it
    return false;
  }
  if (stateText.rfind("no MySQL", 0) == 0) {
    shown.Status = "not connected with SHIPSLOGBOOK database";
    return false;
  }
  shown.Status = "connected with SHIPSLOGBOOK database";
  // MySqlConnect is asked for "logbook" only, so the second table is looked up here.
  if (logbook && Listed(session.Names, "notes")) {
    shown.Status += ", all required tables available";
    return true;
  }
  // The login worked but a table is missing; the session is marked unconnected to agree with the
  // false result.
  session.Connected = false;
  return false;
}

// The positions follow the column order of "select *", so a change of the table's columns must be
// matched here. A row whose date cannot be read is refused too.
bool DayFromRow(const std::vector<std::string>& row, TShipslogRec& r) {
  if (row.size() < kDayColumns) return false;
  ClearShipslogRec(r);
  r.day = DateOf(row[0]);
  r.departure = row[1];
  r.destination = row[2];
  r.standardport = row[3];
  r.HW = TimeOf(row[4]);
  r.sunrise = TimeOf(row[5]);
  r.sunset = TimeOf(row[6]);
  r.remarks = row[7];
  r.weather = row[8];
  r.food = row[9];
  r.enginehours = TextToFloat(row[10]);
  r.harbourdues = TextToFloat(row[11]);
  r.diesel = TextToFloat(row[12]);
  // The first argument is 0 for water, petroleum and gas and 1 for the two batteries.
  r.waterBB = Small(LevelCode(0, row[13]));
  r.waterSB = Small(LevelCode(0, row[14]));
  r.petroleum = Small(LevelCode(0, row[15]));
  r.gas = Small(LevelCode(0, row[16]));
  r.startbattery = Small(LevelCode(1, row[17]));
  r.servicebattery = Small(LevelCode(1, row[18]));
  r.picture = HoldableMediaBase(row[19]);
  r.pictitle = row[20];
  r.video = HoldableMediaBase(row[21]);
  r.videotitle = row[22];
  return r.day != 0;
}

// Reading starts at position 1, after the server's key. An unreadable date refuses the row.
bool NoteFromRow(const std::vector<std::string>& row, TLogNoteRec& r) {
  if (row.size() < kNoteColumns) return false;
  ClearLogNoteRec(r);
  r.noteday = DateOf(row[1]);
  r.notetime = TimeOf(row[2]);
  r.notetype = Small(NoteTypeCode(row[3]));
  r.note = row[4];
  r.id_waypoint = row[5];
  r.heading = TextToInt(row[6]);
  r.log = TextToFloat(row[7]);
  r.speed = TextToFloat(row[8]);
  r.depth = TextToFloat(row[9]);
  r.foresail = Small(SailCode(0, row[10]));
  r.mainsail = Small(SailCode(1, row[11]));
  r.barometer = TextToInt(row[12]);
  r.winddire = TextToInt(row[13]);
  r.windspeed = TextToFloat(row[14]);
  r.tidaldire = TextToInt(row[15]);
  r.tidalspeed = TextToFloat(row[16]);
  r.picture = HoldableMediaBase(row[17]);
  r.pictitle = row[18];
  r.video = HoldableMediaBase(row[19]);
  r.videotitle = row[20];
  return r.noteday != 0;
}

bool PullServerDays(TSQLdata& session, TShipslogClass* days, TLogNoteClass* notes, std::vector<std::string>& serverDays,
                    std::string& errorText) {
  std::vector<std::vector<std::string>> rows;
  if (!MySqlSelect(session, "select * from " + SqlName("logbook"), rows, errorText)) return false;
  // Cleared only after the query succeeded, so a failure leaves the caller's list as it was.
  serverDays.clear();
  for (const auto& row : rows) {
    if (row.empty()) continue;
    // The date goes in before the checks below, so days already held locally are listed too. With
    // days null, listing is all the call does.
    serverDays.push_back(row[0]);
    TShipslogRec rec;
    if (!days || !DayFromRow(row, rec) || !days->IsNewDay(rec.day)) continue;
    // The highest Id is asked for again at each record, since the previous Add may have raised it.
    rec.Id = days->MaxId() + 1;
    rec.OnServer = 1;
    rec.NotesPending = 1;
    days->Add(rec);
  }
  if (!days) return true;
  // Walks the whole store, so days left pending by an earlier call get their notes as well.
  for (TShipslogRec* d = days->Newest; d; d = d->Older) {
    if (!d->NotesPending) continue;
    std::vector<std::string> items;
    std::vector<std::vector<std::string>> noteRows;
    // A failure leaves this day pending, while days finished before it stay done.
    if (!SelectServerNotes(session, d->day, items, noteRows, errorText)) return false;
    for (const auto& row : noteRows) {
      TLogNoteRec note;
      if (notes && NoteFromRow(row, note) && !notes->FindByDateTime(note.noteday, note.notetime)) {
        note.Id = notes->MaxId() + 1;
        note.OnServer = 1;
        notes->Add(note);
      }
    }
    d->NotesPending = 0;
  }
  return true;
}

bool SelectServerNotes(TSQLdata& session, TDateTime day, std::vector<std::string>& items,
                       std::vector<std::vector<std::string>>& rows, std::string& errorText) {
  items.clear();
  rows.clear();
  if (!MySqlSelect(session,
                   "select * from " + SqlName("notes") + " WHERE noteday=" + SqlLiteral(session, SqlDateText(day)),
                   rows, errorText))
    return false;
  // A note at half past two with key 27 gives "14:30:00#27". A row with fewer than three columns
  // gets no item but stays in rows, so the two lists then differ in length.
  for (const auto& row : rows)
    if (row.size() >= 3) items.push_back(row[2] + "#" + row[0]);
  return true;
}

bool InsertServerDay(TSQLdata& session, const TShipslogRec& rec, std::string& errorText) {
  return MySqlExecute(
      session,
      "INSERT INTO " + SqlName("logbook") + " " + TShipslogClass::ColumnList() + TShipslogClass::ValuesStatement(rec),
      errorText);
}

bool UpdateServerDay(TSQLdata& session, const TShipslogRec& rec, std::string& errorText) {
  return MySqlExecute(session, "UPDATE " + SqlName("logbook") + TShipslogClass::UpdateStatement(rec), errorText);
}

bool InsertServerNote(TSQLdata& session, const TLogNoteRec& rec, std::string& errorText) {
  return MySqlExecute(
      session,
      "INSERT INTO " + SqlName("notes") + " " + TLogNoteClass::ColumnList() + TLogNoteClass::ValuesStatement(rec),
      errorText);
}

// The key is passed in because a note's local Id is numbered separately from the server's id_nr.
bool UpdateServerNote(TSQLdata& session, const TLogNoteRec& rec, int32_t serverKey, std::string& errorText) {
  return MySqlExecute(session, "UPDATE " + SqlName("notes") + TLogNoteClass::UpdateStatement(rec, serverKey),
                      errorText);
}

// True only says that the query ran; the caller must still look for an empty id.
bool FetchServerNoteId(TSQLdata& session, const TLogNoteRec& rec, std::string& id, std::string& errorText) {
  id.clear();
  std::vector<std::vector<std::string>> rows;
  if (!MySqlSelect(session,
                   "select id_nr from " + SqlName("notes") +
                       " where noteday=" + SqlLiteral(session, SqlDateText(rec.noteday)) +
                       " and notetime=" + SqlLiteral(session, SqlTimeText(rec.notetime)),
                   rows, errorText))
    return false;
  if (rows.size() == 1 && !rows[0].empty()) id = rows[0].back();
  return true;
}

// The tests run in order: a new record is inserted without a question, whatever the other two
// flags say.
bool UploadLogbookRecord(bool newRecord, bool onServer, bool uploaded, const std::function<bool(std::string&)>& insert,
                         const std::function<bool(std::string&)>& update) {
  std::string error;
  auto add = [&] {
    if (insert(error)) return true;
    prompt::Error("access to MySQL database on server not granted\rChange your user rights on the server.\r" + error);
    return false;
  };
  if (newRecord) return add();
  if (onServer) {
    if (!prompt::AskYesNoDestructive("Data record exists on server, overwrite?")) return false;
    if (update(error)) return true;
    prompt::Error("Access to MySQL database on server not granted\rChange your user rights on the server.\r" + error);
    return false;
  }
  if (!uploaded) {
    if (!prompt::AskYesNo("Existing local data record is not on server, upload?")) return false;
    return add();
  }
  // Reached for a record marked uploaded that the server does not hold: nothing is sent or shown.
  return false;
}

bool CheckMomentFree(const std::string& what, bool local, bool server) {
  if (!local && !server) return true;
  // The last text needs no test of its own, since one of the two flags is set here.
  prompt::Error(what + (local && server ? " already in use (local and server)"
                        : local         ? " already in use (local data)"
                                        : " already in use on server"));
  return false;
}

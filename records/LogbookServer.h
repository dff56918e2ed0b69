// The ship's log on the MySQL server, for the day and note windows: the
// window's own session, the connection with its status texts, the pulls of
// the server's days and notes that the local log lacks, and the uploads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/MySql.h"

struct TShipslogRec;
struct TLogNoteRec;
class TShipslogClass;
class TLogNoteClass;

// What the connection shows in the window's status bar.
struct LogbookConnection {
  std::string Hint;                // "host: " + host + " server info: " + version
  std::string Charset;             // panel 1
  std::string Status;              // panel 2
  std::vector<std::string> Names;  // databases, then tables
};

// Logs in on the session's login and checks for the database "shipslog"
// with the tables "notes" and "logbook". True when all are there. errorText
// holds a server error met after the login.
bool LogbookConnect(TSQLdata& session, LogbookConnection& shown, std::string& errorText);

// A day and a note from a server row, by column position (table logbook;
// table notes with its id_nr first, not kept). False for a row shorter than
// its table.
bool DayFromRow(const std::vector<std::string>& row, TShipslogRec& rec);
bool NoteFromRow(const std::vector<std::string>& row, TLogNoteRec& rec);

// A time text "h:mm" or "h:mm:ss" (hours 0-23); false for anything else.
bool ParseTimeText(const std::string& text, TDateTime& time);

// "yyyy-mm-dd" and "hh:mm:ss".
std::string SqlDateText(TDateTime date);
std::string SqlTimeText(TDateTime time);

// Server to local: every server day whose date the local log lacks is added
// (OnServer, NotesPending), then the notes of every pending day that have no
// local note of the same moment. serverDays gets every server day's date.
// False with the server's error.
bool PullServerDays(TSQLdata& session, TShipslogClass* days, TLogNoteClass* notes, std::vector<std::string>& serverDays,
                    std::string& errorText);

// The notes of one day on the server as "hh:mm:ss#id_nr", and their rows.
bool SelectServerNotes(TSQLdata& session, TDateTime day, std::vector<std::string>& items,
                       std::vector<std::vector<std::string>>& rows, std::string& errorText);

// The uploads; false with the server's error.
bool InsertServerDay(TSQLdata& session, const TShipslogRec& rec, std::string& errorText);
bool UpdateServerDay(TSQLdata& session, const TShipslogRec& rec, std::string& errorText);
bool InsertServerNote(TSQLdata& session, const TLogNoteRec& rec, std::string& errorText);
bool UpdateServerNote(TSQLdata& session, const TLogNoteRec& rec, int32_t serverKey, std::string& errorText);
// The server's id_nr of the note's moment: when exactly one row comes back,
// its last column; "" otherwise.
bool FetchServerNoteId(TSQLdata& session, const TLogNoteRec& rec, std::string& id, std::string& errorText);

// The upload of the window's record: a new record is inserted; one the
// server holds is updated after "Data record exists on server, overwrite?";
// one never uploaded is inserted after "Existing local data record is not on
// server, upload?". A refusal shows the server's error. True when sent.
bool UploadLogbookRecord(bool newRecord, bool onServer, bool uploaded, const std::function<bool(std::string&)>& insert,
                         const std::function<bool(std::string&)>& update);
// The check of a new record's date or time (what): taken in the local log,
// on the server or both shows "<what> already in use ..."; true when free.
bool CheckMomentFree(const std::string& what, bool local, bool server);

// The ship's log notes: entries made at a moment of a day, the "[LOGNOTE]"
// section of the ship's log file, the XML import and the SQL texts of table
// notes. Also the writer of the whole ship's log and the day-note links.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "DateTime.h"
#include "LogbookStore.h"

struct TLogNoteRec {
  int32_t Id = 0;
  std::string note;
  std::string id_waypoint;
  TDateTime noteday = 0;
  TDateTime notetime = 0;
  uint8_t notetype = 0;  // 0 departure, 1 arrival, 2 note
  uint8_t foresail = 0;
  uint8_t mainsail = 0;
  int32_t heading = 0;
  int32_t barometer = 0;
  int32_t winddire = 0;
  int32_t tidaldire = 0;
  double log = 0;
  double depth = 0;
  double speed = 0;
  double windspeed = 0;
  double tidalspeed = 0;
  std::string picture;
  std::string pictitle;
  std::string video;
  std::string videotitle;
  uint8_t OnServer = 0;
  uint8_t Flag1 = 0;
  uint8_t Flag2 = 0;
  int32_t Value = 0;
  TLogNoteRec* Newer = nullptr;
  TLogNoteRec* Older = nullptr;
};

void ClearLogNoteRec(TLogNoteRec& rec);
void CopyLogNoteRec(const TLogNoteRec* from, TLogNoteRec* to);
std::string NoteTypeText(int32_t code);
std::string ForesailText(int32_t code);
std::string MainsailText(int32_t code);
int32_t NoteTypeCode(const std::string& text);
// kind 0: foresail texts, kind 1: mainsail texts; unknown 0.
int32_t SailCode(int32_t kind, const std::string& text);
void ShowNoteXmlImportError(const std::string& element);

class TLogNoteClass : public TLogbookList<TLogNoteRec> {
 public:
  TLogNoteClass(bool loadNow, const std::string& fileName);

  // Same day and same second of the day.
  TLogNoteRec* FindByDateTime(TDateTime date, TDateTime time) const;
  void Add(const TLogNoteRec& rec);
  bool LoadFromFile();
  // Replaces the "[LOGNOTE]" section of the file (appending it behind the days).
  bool SaveToFile();
  void ImportXml(const std::string& fileName);
  // The SQL script; false when it could not be written (nothing to export
  // is no failure).
  bool ExportSql(const std::string& fileName);
  void WriteSqlCreate(const std::string& fileName);
  void AppendSqlInserts(const std::string& fileName);
  static std::string ColumnList();
  static std::string ValuesStatement(const TLogNoteRec& rec);
  static std::string UpdateStatement(const TLogNoteRec& rec, int32_t serverKey);

  std::string SectionText() const;

 private:
  std::string SqlInsertLines() const;
};

std::string LogNoteLine(const TLogNoteRec& rec);

extern std::unique_ptr<TLogNoteClass> LogbookNotes;

class TShipslogClass;
// Writes days and notes to the days' file in one atomic save; on failure
// shows "Shipslog : Write to disk error !" with the file's name, keeps the
// old file and the modified flags, and returns false.
bool SaveShipsLog(TShipslogClass& days, TLogNoteClass& notes);
// With both stores: the whole ship's log written, then the notes relinked.
bool RelinkShipsLog();
// With both stores: every day's note list rebuilt from the notes' dates.
void LinkNotesToDays();

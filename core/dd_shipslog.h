// The ship's log days: one record per sailing day, the "[SHIPSLOG]" section
// of the ship's log file (".spl"), the XML import and the SQL texts of table
// logbook.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "DateTime.h"
#include "Dynrec.h"
#include "LogbookStore.h"

struct TShipslogRec {
  int32_t Id = 0;
  TDateTime day = 0;
  std::string departure;
  std::string destination;
  std::string standardport;
  TDateTime HW = 0;
  TDateTime sunrise = 0;
  TDateTime sunset = 0;
  double diesel = 0;
  uint8_t waterBB = 0;
  uint8_t waterSB = 0;
  uint8_t petroleum = 0;
  uint8_t startbattery = 0;
  uint8_t servicebattery = 0;
  uint8_t gas = 0;
  double enginehours = 0;
  double harbourdues = 0;
  std::string remarks;
  std::string weather;
  std::string picture;
  std::string pictitle;
  std::string video;
  std::string videotitle;
  std::string food;
  std::unique_ptr<TIntList> NoteList;  // (position, note Id) pairs
  uint8_t OnServer = 0;
  uint8_t Flag1 = 0;
  uint8_t NotesPending = 0;
  uint8_t Flag2 = 0;
  int32_t Value = 0;
  TShipslogRec* Newer = nullptr;
  TShipslogRec* Older = nullptr;
};

void ClearShipslogRec(TShipslogRec& rec);
// Every field but the links; the note list is copied. Nothing when either is null.
void CopyShipslogRec(const TShipslogRec* from, TShipslogRec* to);
// Scale 0: tank "0","1/4","1/3","1/2","2/3","3/4","max"; scale 1: battery
// "0","1/4","1/2","3/4","max". Empty / 0 outside the scale.
std::string LevelText(int32_t scale, int32_t code);
int32_t LevelCode(int32_t scale, const std::string& text);
void ShowXmlImportError(const std::string& element);

class TShipslogClass : public TLogbookList<TShipslogRec> {
 public:
  TShipslogClass(bool loadNow, const std::string& fileName);

  bool IsNewDay(TDateTime date) const;
  TShipslogRec* FindByDay(TDateTime day) const;
  // A copy at the newest end; '"' in its texts becomes "'".
  void Add(const TShipslogRec& rec);
  bool LoadFromFile();
  // Writes the file anew with the days alone (see SaveShipsLog for the whole log).
  bool SaveToFile();
  void ImportXml(const std::string& fileName);
  // The SQL script; false when it could not be written (nothing to export
  // is no failure).
  bool ExportSql(const std::string& fileName);
  void WriteSqlCreate(const std::string& fileName);
  void AppendSqlInserts(const std::string& fileName);
  static std::string ColumnList();
  static std::string ValuesStatement(const TShipslogRec& rec);
  static std::string UpdateStatement(const TShipslogRec& rec);

  // The "[SHIPSLOG]" section as SaveToFile writes it.
  std::string SectionText() const;

 private:
  std::string SqlInsertLines() const;
};

// One day's record line.
std::string ShipslogLine(const TShipslogRec& rec);

extern std::unique_ptr<TShipslogClass> LogbookDays;

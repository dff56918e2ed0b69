/*
 * Holds the polar observations in a list and carries them to and from a text file. LoadFromFile
 * reads tokens in the order in which PolarLine writes them, so the two have to change together.
 * Records that are cut short or have a bad moment are dropped, while records with damaged numbers
 * are kept; either case sets FileLostRecords. SaveToFile hands that flag to KeepFileAsRead before
 * it writes over the file.
 */
#include "dd_polar.h"

#include "Clock.h"
#include "Datalib.h"
#include "KeptFile.h"
#include "NumText.h"
#include "Readfile.h"
#include "RecordText.h"
#include "TextFile.h"
#include "Unitlib.h"
#include "UserPrompt.h"

std::unique_ptr<TPolarClass> PolarRecords;

namespace {
const bool registered = RegisterFreeStep(FreePolarRecords, [] { PolarRecords.reset(); });
}

void InitPolarData(PolarRec& rec) {
  rec = PolarRec{};
  rec.SailPlan = DefaultSailPlan;
  rec.Time = clk::NowLocal();
}

// The whole node is reset first, links included, so this is not for a node that stands in a list.
void InitPolarNode(TPolarRec& node) {
  node = TPolarRec{};
  InitPolarData(node.Data);
}

TPolarClass::TPolarClass(bool loadNow, const std::string& fileName) : TRecordList(fileName) {
  (void)registered;
  if (loadNow) LoadFromFile();
}

int32_t TPolarClass::Add(const TPolarRec& node) {
  LinkNewest(new TPolarRec(node));
  return HighestId;
}

bool TPolarClass::LoadFromFile() {
  FormatSettings.ShortDateFormat = "yyyy-mm-dd";
  TextIn in;
  FileLostRecords = false;
  tf::NoteFileRead(FileName);
  if (!in.Open(FileName)) {
    FileLostRecords = tf::FileExists(FileName);
    prompt::Error("POLAR : Read from disk error !");
    return false;
  }
  const bool found = SeekSectionToken(in, "[POLAR]");
  int32_t badTimes = 0, damaged = 0;
  bool truncated = false;
  if (found) {
    const int32_t n = ReadLongint(in);
    for (int32_t i = 0; i < n; ++i) {
      if (AtEndOfData(in)) {
        truncated = true;
        break;
      }
      // BadTokens counts over the whole file, so the count before the record is needed to tell
      // whether this record added to it.
      const int before = in.BadTokens();
      TPolarRec node;
      InitPolarNode(node);
      node.Id = ReadLongint(in);
      node.Data.WindAngle = ReadInteger(in);
      node.Data.WindSpeed = ReadDouble(in);
      node.Data.BoatSpeed = ReadDouble(in);
      node.Data.SailPlan = ReadInteger(in);
      const std::string date = ReadQuoted(in);
      const std::string time = ReadQuoted(in);
      node.Value = ReadLongint(in);
      node.Flag = ReadInteger(in) != 0;
      if (in.Exhausted()) {
        truncated = true;
        break;
      }
      TDateTime d = 0, t = 0;
      // The record has been read to its end by now, so skipping it leaves the reader at the next
      // one.
      if (!ParseIsoDate(date, d) || !ParseColonTime(time, t)) {
        ++badTimes;
        continue;
      }
      // Day and time of day are added into one moment: day 45000 and 12:00:00, which is 0.5, give
      // 45000.5.
      node.Data.Time = d + t;
      if (in.BadTokens() > before || !in.LineDone()) ++damaged;
      Add(node);
    }
  }
  if (truncated || badTimes > 0 || damaged > 0) FileLostRecords = true;
  if (truncated) prompt::Error("POLAR : unexpected end of file, data incomplete !");
  if (badTimes > 0)
    prompt::Error("POLAR : " + num::FormatInt(badTimes) + " record(s) with an invalid date or time skipped");
  if (damaged > 0) prompt::Error(DamagedValuesText("POLAR", damaged));
  // Adding the records may count as a change; a store just loaded has nothing to save.
  IsModified = false;
  return found;
}

std::string PolarLine(const TPolarRec& node) {
  const PolarRec& d = node.Data;
  return num::FormatInt(node.Id) + " " + num::FormatInt(d.WindAngle) + " " + FileRealText(d.WindSpeed) + " " +
         FileRealText(d.BoatSpeed) + " " + num::FormatInt(d.SailPlan) + " \"" + IsoDateText(d.Time) + "\" \"" +
         ColonTimeText(d.Time) + "\" " + num::FormatInt(node.Value) + " " + (node.Flag ? "1" : "0");
}

std::string TPolarClass::FileText(TDateTime now) const {
  tf::TextWriter w;
  w.WriteLine("[TIMESTAMP]");
  w.WriteLine("   date=" + IsoDateText(now));
  w.WriteLine("   time=" + LongTimeText(now));
  w.WriteLine("   comment=\"This file contains the polar boat data for creating a polar diagram\"");
  w.WriteLine("");
  w.WriteLine("[POLAR] " + num::FormatInt(Count));
  for (const TPolarRec* p = Oldest; p; p = p->Newer) w.WriteLine(PolarLine(*p));
  w.WriteLine("");
  return w.Content();
}

bool TPolarClass::SaveToFile() {
  // Has to come before the write, which replaces the only copy of records the load could not take.
  if (!KeepFileAsRead(FileName, FileLostRecords)) return false;
  if (!tf::SaveFileAtomic(FileName, FileText(clk::NowLocal()))) {
    SaveReport::NotWritten("POLAR : Write to disk error !", FileName);
    return false;
  }
  IsModified = false;
  return true;
}

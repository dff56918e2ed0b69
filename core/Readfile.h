// The data file of waypoints, routes, chart points and chart lines: its
// "[FILE]" header, the record lines of its four sections, and the text-file
// reading routines (tokens, quoted texts, data lines, tagged values) that the
// store readers share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DateTime.h"

// Header of a data file.
struct FileSystemRec {
  std::string Name;  // file name without folder
  std::string Fs;    // "FNT" for the line format, empty without a header
  std::string Comment;
  bool IsChartData = false;
};

// A text file read into memory, read by position. Line ends are CR LF, LF or
// a lone CR.
class TextIn {
 public:
  TextIn() = default;
  explicit TextIn(const std::string& path) { Open(path); }
  // False when the file cannot be read.
  bool Open(const std::string& path);
  void Assign(std::string text);
  void Close();
  bool IsOpen() const { return open_; }
  bool AtEnd() const { return pos_ >= text_.size(); }
  // True once a read found nothing because the file had ended.
  bool Exhausted() const { return exhausted_; }
  // 1-based character position in the file.
  size_t Position() const { return pos_ + 1; }

  int Peek() const { return AtEnd() ? -1 : static_cast<unsigned char>(text_[pos_]); }
  int Get() { return AtEnd() ? -1 : static_cast<unsigned char>(text_[pos_++]); }
  // Consumes a line end at the current position; false when there is none.
  bool SkipLineEnd();
  // The rest of the current line, its line end consumed.
  std::string RestOfLine();
  // The same with its line end as the file holds it.
  std::string RestOfLineWithEnd();
  const std::string& Text() const { return text_; }
  void MarkExhausted() { exhausted_ = true; }
  bool StartsWith(const std::string& s) const { return text_.compare(pos_, s.size(), s) == 0; }
  void Skip(size_t n) { pos_ = std::min(text_.size(), pos_ + n); }
  // Back (or on) to a 0-based position.
  void SeekTo(size_t pos) {
    pos_ = std::min(text_.size(), pos);
    exhausted_ = false;
  }
  // Number conversion messages are shown for the first few bad tokens of a
  // file only, so that a corrupt file does not bring a box per record.
  // Every call counts one bad token.
  bool TakeMessage() {
    ++badTokens_;
    return messages_ > 0 && messages_-- > 0;
  }
  // No conversion messages: the reader reports the damage itself.
  void Quiet() { messages_ = 0; }
  // The tokens that did not convert so far, or that a reader found out of
  // place (fields shifted by a stray quote).
  int BadTokens() const { return badTokens_; }
  void MarkBadToken() { ++badTokens_; }
  // True when the current line has been read to its end (nothing but blanks
  // or a comment is left on it).
  bool LineDone() const;

 private:
  std::string text_;
  size_t pos_ = 0;
  bool open_ = false;
  bool exhausted_ = false;
  int messages_ = 5;
  int badTokens_ = 0;
};

// Reading routines on an open text file.
std::string ReadToken(TextIn& in);
void SkipToken(TextIn& in);
// Moves past the section tag: the first one that starts a line outside a
// quoted text, else the first one that starts a line; false when the file
// holds none.
bool SeekSectionToken(TextIn& in, const std::string& tag);
// The next line that does not begin with "#" or ";" (an empty line is
// returned unchanged); empty at the end of the file.
std::string ReadDataLine(TextIn& in);
// The next text between double quotes (it may span lines); empty at the end.
std::string ReadQuoted(TextIn& in);
// ReadQuoted for a field that follows another at once: anything but blanks
// and line ends before its quote counts as a bad token (fields out of place).
std::string ReadNextQuoted(TextIn& in);
// The next token as an integer; 0 after a message when it is not one. At the
// end of the file: 0 without a message (the caller reports the short file).
int32_t ReadLongint(TextIn& in);
int32_t ReadInteger(TextIn& in);
// The next integer as a one-byte code; one outside 0..255 reads as 0 and
// counts as a bad token (the record was read with a damaged value).
uint8_t ReadByteCode(TextIn& in);
// The next token as a number ("." decimal point); 0 after a message when it
// is not one.
double ReadDouble(TextIn& in);
// The text between "<tag>" and "</tag>", which may span lines; UTF-8 in the
// value is decoded to Windows-1252.
std::string ReadTaggedValue(TextIn& in, const std::string& tag);
// The value of the element "<tag>" wherever it stands in a record's text
// (empty when it is missing), decoded as ReadTaggedValue decodes.
std::string ElementValue(const std::string& record, const std::string& tag);
// A tagged value's text with UTF-8 decoded to Windows-1252.
std::string TaggedText(std::string value);
// True when a data line holding "<tag1>" is directly followed by a data line
// holding "<tag2>".
bool FileHasTagPair(const std::string& path, const std::string& tag1, const std::string& tag2);
// 1-based position of the first c, 0 when none.
int32_t CharPos(const std::string& text, char c);
void DeleteChar(std::string& text, char c);

// The header of a data file read as an INI file over a default.
FileSystemRec ReadFileSystemHeader(const std::string& path, const FileSystemRec& def);
// The header lines a writer puts at the top of a new data file.
std::string FileHeaderText(const std::string& fileName, bool isChartData);
// Appends a section to a data file in one atomic save: an existing file
// keeps its content and gets no header; a new file gets the header first and
// header becomes its record. False (file unchanged) when it cannot be written.
bool AppendDataSection(const std::string& path, bool isChartData, const std::string& section, FileSystemRec& header);

// Section tags.
std::string WaypointSectionTag(bool isChartData);  // "[WAYPOINTS]" / "[CHARTPOINTS]"
std::string RouteSectionTag(bool isChartData);     // "[ROUTES]" / "[CHARTLINES]"

// Finds the section in the lines of a data file for the line reader: the
// first line that starts with tag (after blanks). what is
// "Waypoints" or "Routes". On true, first is the index of the first record
// line and count the announced number of records (the messages for a missing
// tag, a syntax error and an empty table are shown here).
bool FindSectionLines(const std::vector<std::string>& lines, const std::string& tag, const std::string& what,
                      size_t& first, int32_t& count);

// One waypoint or chart point line of the data file.
struct WaypointLine {
  int32_t Number = 0;
  std::string Lat;
  char NS = 'N';
  std::string Lon;
  char EW = 'E';
  std::string Name;
  char Icon = '0';
  std::string Comment;
  int32_t ChartDatum = 0;
  int32_t RouteUseCount = 0;
  bool Extra = true;
  bool Upload = true;
  // A number word of the line did not convert and was read as 0.
  bool BadNumber = false;
};

// A text between double quotes as the record format holds it: '"' becomes
// "'", and a control character or a byte that Windows-1252 leaves undefined
// becomes a blank, since the format has no escape for them. The logbook's
// token reader reads line breaks inside quotes: keepLineBreaks keeps CR and LF.
std::string QuotedField(const std::string& text, bool keepLineBreaks = false);
void CleanFieldText(std::string& text, bool keepLineBreaks = false);

// The record line; texts are written through QuotedField.
std::string FormatWaypointLine(const WaypointLine& w);
// Line reader form. The four trailing fields keep the values that w holds
// when the line does not have exactly four of them; the result is then false
// (the caller shows "Waypoints : Read extra waypoint data error !"), as it is
// for a line without exactly seven quoted fields (a stray quote).
bool ParseWaypointLine(const std::string& line, WaypointLine& w);

// One route or chart line of the data file.
struct RouteLine {
  int32_t Number = 0;
  std::string Name;
  std::vector<int32_t> Points;  // waypoint numbers in order
  int32_t Attr = 0;
  bool Flag = false;
  bool Upload = true;
  int Form = 1;  // 1 no extra fields, 2 corners, 3 planner data
  // Corners (form 2): true when both were split into their four parts.
  bool CornersValid = false;
  std::string NWLat, NWLon, SELat, SELon;
  char NWNS = 'x', NWEW = 'x', SENS = 'x', SEEW = 'x';
  // Planner data (form 3): HasWhen is false when the date-time text did not
  // convert.
  bool HasWhen = false;
  TDateTime When = 0;
  int32_t DepartArrival = 0;
  double Speed = 0;
  // A number word of the line (a route point "x") did not convert and was
  // read as 0.
  bool BadNumber = false;
};

// The record line; routes (not chart data) carry the planner data; chart
// lines carry their corners when writeCorners is set.
std::string FormatRouteLine(const RouteLine& r, bool isChartData, bool writeCorners);
// Line reader form; false when the word count fits none of the three forms.
bool ParseRouteLine(const std::string& line, RouteLine& r);
// Splits a corner word ("5230.000N00430.500E") at its first "N", else its
// first "S"; false when it holds neither.
bool SplitCorner(const std::string& word, std::string& lat, char& ns, std::string& lon, char& ew);

// "hhmmss" followed by "ddmmyy" or "ddmmyyyy" (12 or 14 digits); false for a
// text of another form or a date or time that does not exist.
bool TryTimeDateText(const std::string& text, TDateTime& out);
// "hhmmss" followed by "ddmmyyyy".
std::string TimeDateText(TDateTime value);

// The end of a section's records: for the line reader an empty line or a
// line that begins with "[" (the next section's tag); for the token readers
// the same after blanks, line ends and comment lines, which are skipped. A
// count that announces more records than the section holds stops there.
bool IsSectionEndLine(const std::string& line);
bool AtSectionEnd(TextIn& in);
// The line reader's next record line from `at`: blank lines inside a section
// are skipped (the writer writes none there). lines.size() at the end of the
// file; a line beginning with "[" ends the section.
size_t NextRecordLine(const std::vector<std::string>& lines, size_t at);

// The load loop of a logbook section ("[SHIPSLOG]", "[LOGNOTE]"): finds the
// tag, reads the count and calls readOne once per record, stopping at the
// section's end. what names the store in the messages: "<what> : Read from
// disk error !" (result false), "<what> : unexpected end of file, data
// incomplete !" (count too high or a record cut short), "<what> : syntax
// error in file!" (count too low or negative), "<what> : N record(s) with an
// invalid date or time skipped", "<what> : N record(s) read with damaged
// values" (a token that did not convert, or fields left over on the record's
// line). A record skipped as a duplicate (readOne shows its box) counts as
// lost too. found is false when the tag is missing. A record whose fields
// could not be told apart (ReadRecordText) is not shown and counted as not
// shown; a piece of a line that holds no record is skipped and counted; a
// record whose Id was 0 or repeated is taken to be given a new Id (NewId)
// and counted.
enum class SectionRecord { Taken, Skipped, Duplicate, BadMoment, CutShort, Damaged, Fragment, NewId };
struct SectionLoad {
  bool Read = false;       // the file could be read
  bool Found = false;      // the tag was found
  bool HadErrors = false;  // records were lost or values changed (and the user told)
};
SectionLoad LoadCountedSection(const std::string& fileName, const std::string& tag, const std::string& what,
                               const std::function<SectionRecord(TextIn&)>& readOne);

// One record of a logbook section read from its own text: the record runs
// to the line end outside its quoted texts (texts may hold line breaks);
// when its fields do not pair up there, to the line before the next line
// that starts a record ("<number> \"") or a section. parse reads the fields
// from a reader over that text alone and returns Taken, Skipped (an "empty"
// record) or CutShort (fields missing); its quoted texts must stand apart,
// with nothing but numbers and "v2" between them. A record with one stray
// quote whose fields pair up in exactly one way once that quote is an
// apostrophe is read so. The result is take()'s for a record read (in
// marked with a bad token when values were damaged or changed), Damaged for
// one that could not be read, Fragment for text that starts no record.
SectionRecord ReadRecordText(TextIn& in, const std::function<SectionRecord(TextIn&)>& parse,
                             const std::function<SectionRecord()>& take);
// Where the line of a log section's tag starts: the first line that starts
// with it outside every record's texts (a text may hold a line "[LOGNOTE]");
// npos when none does.
size_t LogSectionLine(const std::string& text, const std::string& tag);
// "<what> : N record(s) with Id 0 or an Id read twice given a new Id".
std::string NewIdText(const std::string& what, int32_t n);

// An integer word of a record line; one that does not convert reads as 0
// and sets bad.
int32_t FileInt(const std::string& word, bool& bad);

// "<what> : N record(s) read with damaged values": values that did not
// convert and were read as 0, or fields out of place.
std::string DamagedValuesText(const std::string& what, int32_t n);
// A section's one box for its damaged lines: text, and with more than one
// the line "N damaged <kind> lines".
std::string DamagedLinesText(const std::string& text, int32_t n, const std::string& kind);

// Words separated by runs of blanks and tabs.
std::vector<std::string> SplitWords(const std::string& text);

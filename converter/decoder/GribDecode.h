// The file loop of the converter: finds, reads and checks each GRIB edition 1
// record, writes the inventory lines and the dump, and collects the summary.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "decoder/GribContext.h"
#include "decoder/GribDump.h"
#include "decoder/GribNumbers.h"

namespace grib {

// Smallest record: indicator 8, PDS 28, BDS 11, end 4 octets.
constexpr int64_t MinRecordLength = 51;
// More grid points than this are refused as a memory problem before anything
// of the record is written: the largest grid Zorvant's forecast store takes
// (the largest grids in use hold about 6.5 million).
constexpr int64_t MaxGridPoints = int64_t{1} << 24;
// More values than this in one file, all records together, are refused
// before the record that would pass it is written (a constant field of a few
// bytes stands for millions of values).
constexpr int64_t MaxFileValues = int64_t{1} << 24;
// More records than this in one file are refused before the next one is
// handled: the summary lists every record, and a record may hold one value.
constexpr int64_t MaxFileRecords = int64_t{1} << 16;

// The results of a run.
constexpr int32_t ResultOk = 0;
constexpr int32_t ResultNoInput = 7;        // the input file cannot be opened
constexpr int32_t ResultFailed = 8;         // a failure ended the run
constexpr int32_t ResultGridMismatch = 15;  // a record's packed values disagreed with its grid size
// The message of result 15: the run went on, the other records are in the
// dump and the summary.
constexpr const char* GridMismatchText = "a record's values do not fit its grid: complex packing is not decoded";

// The failures that end a run; their results, messages and error-file lines
// are one table in GribDecode.cpp.
enum class DecodeFailure {
  None,
  OpenInput,
  RecordBuffer,
  OpenDump,
  RanOutOfData,
  MissingRecords,
  NoRecords,  // a whole-file run found no record
  BufferGrowth,
  ShortRecord,
  SectionsPastEnd,
  MissingEndSection,
  MemoryProblems,
  TooManyValues,
  TooManyRecords,
  DumpWrite,
};

// What the dump holds of a record whose values are not decoded.
constexpr int32_t DumpComplexPacked = 1;  // complex packing: every value written as undefined
constexpr int32_t DumpGridMismatch = 2;   // the packed values do not fit the grid: one row of them

// One record of the dump as the summary lists it: the number (from 1) of its
// record key, its grid's data representation type (-1 without a grid
// description) and scanning mode, its level type and value (PDS octets 10
// and 11-12), and the Dump* flags of values not decoded.
struct DumpEntry {
  int32_t key = 0;
  int32_t gridType = -1;
  int32_t scanMode = 0;
  int32_t levelType = 0;
  int32_t levelValue = 0;
  int32_t undecoded = 0;
};

// What the summary INI file needs, collected record by record.
struct GridSummary {
  int32_t refNx = 0, refNy = 0;
  int32_t ConstantGrid = 1;
  int64_t RecordCount = 0;
  std::vector<std::string> DataTypes;   // distinct descriptions, in order of first appearance
  std::vector<std::string> RecordKeys;  // distinct record keys, in order of first appearance
  std::vector<DumpEntry> Dump;          // every record handled, in file order
  std::unordered_set<std::string> dataSeen;
  std::unordered_map<std::string, int32_t> keyNumbers;
  void AddDataType(const std::string& s) {
    if (dataSeen.insert(s).second) DataTypes.push_back(s);
  }
  // The key's number (from 1); a new key is appended.
  int32_t AddRecordKey(const std::string& s) {
    const auto [it, added] = keyNumbers.try_emplace(s, static_cast<int32_t>(RecordKeys.size() + 1));
    if (added) RecordKeys.push_back(s);
    return it->second;
  }
};

// One record's sections inside the record buffer (data null when absent).
struct GribSections {
  Bytes record, pds, gds, bms, bds;
};

struct GribDecoder {
  GribContext ctx;
  GridSummary summary;
  std::vector<uint8_t> RecordBuffer;
  DumpFile dump;
  int32_t DecodeResult = 0;
  int32_t nx = 0, ny = 0;
  int64_t nxny = 0;
  int64_t valuesWritten = 0;  // values of all records in the dump so far
  double lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0;
};

// Searches from bytePosition for "GRIB" with edition 1; on a find moves
// bytePosition to it, sets recordLength and returns the header in window.
const uint8_t* SeekNextGrib(std::FILE* file, int64_t& bytePosition, int64_t& recordLength, uint8_t* window,
                            size_t windowSize, GribContext& ctx);
bool ReadRecordAt(std::FILE* file, int64_t position, int64_t length, uint8_t* buffer);
// Locates and checks the sections of a record of the given length.
// False (with the error text) when a section runs past the record.
bool LocateSections(const uint8_t* record, int64_t length, GribSections& s, std::string& problem);
void GribGridSize(GribContext& ctx, Bytes gds, Bytes bds, int32_t& nx, int32_t& ny, int64_t& nxny);
std::string RecordKey(const std::string& timeRange, int32_t nx, int32_t ny, double lat1, double lat2, double lon1,
                      double lon2, const std::string& date, const std::string& description);

// Decodes ctx.options.InputFileName in steps (open, then per record:
// locate, sizes, summary, unpack and write); message gets the short outcome
// text. Returns one of the results above. The dump is closed when it returns.
int32_t DecodeGribFile(GribDecoder& d, std::string& message);

}  // namespace grib

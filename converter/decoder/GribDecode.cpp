/*
 * Reads the GRIB edition 1 records of a file one after another, lists them and, when asked, writes
 * their values or raw bytes to the dump file. DecodeGribFile drives the steps: OpenRun once, then
 * LocateRecord, RecordSizes, SummaryAndInventory and UnpackAndWrite per record, in that order,
 * since each step uses what earlier ones left in DecodeRun or GribDecoder. The section views point
 * into RecordBuffer and hold until the next record is read. A step reports trouble as a
 * DecodeFailure, which Fail turns into message and result. BytePosition and RecordNumber advance
 * inside the options, so these are also the run's state.
 */
#include "decoder/GribDecode.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "decoder/GribFormat.h"
#include "decoder/GribTables.h"
#include "decoder/GribTexts.h"

namespace grib {

using fmt::Fixed;
using fmt::Int;

// Looks for the letters "GRIB" with edition 1 in the eighth byte and a plausible length, moving
// through the file window by window. On success bytePosition is the record's offset, and the
// returned pointer lies in the caller's window. On failure recordLength is 0 and bytePosition
// stays where the search stopped. The length is not compared with the file size; ReadRecordAt
// notices a file that ends too soon.
const uint8_t* SeekNextGrib(std::FILE* file, int64_t& bytePosition, int64_t& recordLength, uint8_t* window,
                            size_t windowSize, GribContext& ctx) {
  // An earlier read may have set the end-of-file flag, and the loop tests that flag before its
  // first seek.
  std::clearerr(file);
  int windows = 0;
  bool noted = false;
  while (!std::feof(file) && fseeko(file, static_cast<off_t>(bytePosition), SEEK_SET) == 0) {
    size_t n = std::fread(window, 1, windowSize, file);
    if (n == 0 && std::ferror(file)) break;
    // A 1024-byte window tests the start positions 0 to 987, and the next window begins 988 bytes
    // further on. The overlap of 36 bytes means that a header across the border is neither missed
    // nor found twice.
    for (size_t j = 0; j + 36 < n; ++j) {
      if (window[j] != 'G' || window[j + 1] != 'R' || window[j + 2] != 'I' || window[j + 3] != 'B' ||
          window[j + 7] != 1)
        continue;
      // Three bytes, highest first: 00 01 F4 gives 500.
      int64_t len = (int64_t{window[j + 4]} << 16) | (int64_t{window[j + 5]} << 8) | window[j + 6];
      if (len < MinRecordLength) continue;  // not a record: look on behind it
      bytePosition += static_cast<int64_t>(j);
      recordLength = len;
      return window + j;
    }
    // Written once per search, after 100 windows without a record. With 1024-byte windows that is
    // close to 99,000 bytes.
    if (++windows == 100 && !noted) {
      noted = true;
      ctx.Error("found unidentified data \n");
    }
    // A short read means the end of the file has been reached, so there is no next window.
    if (n < windowSize) break;
    bytePosition += static_cast<int64_t>(windowSize) - 36;
  }
  recordLength = 0;
  return nullptr;
}

// The buffer must hold at least length bytes. A file that ends inside the record gives a short
// read and so false.
bool ReadRecordAt(std::FILE* file, int64_t position, int64_t length, uint8_t* buffer) {
  if (fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0) return false;
  return std::fread(buffer, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
}

// Walks through the sections from byte 8, behind the indicator section, and sets views into record
// without copying, so the record buffer has to outlive s. Resetting s first leaves absent sections
// without data, which later code tests through their data pointer.
bool LocateSections(const uint8_t* record, int64_t length, GribSections& s, std::string& problem) {
  s = GribSections{};
  s.record = {record, static_cast<size_t>(length)};
  const size_t L = static_cast<size_t>(length);
  size_t off = 8;
  auto take = [&](Bytes& sec, size_t minimum) {
    // The three length bytes must lie inside the record before they are read, and then the whole
    // section must. off moves only on success, so the next call starts exactly behind this
    // section.
    if (off + 3 > L) return false;
    size_t len = (size_t{record[off]} << 16) | (size_t{record[off + 1]} << 8) | record[off + 2];
    if (len < minimum || off + len > L) return false;
    sec = {record + off, len};
    off += len;
    return true;
  };
  bool ok = take(s.pds, 28);
  // Sections carry no tag of their own; the flags in octet 8 of the PDS tell which ones follow.
  // With 0xC0 both GDS and BMS are present, with 0 the BDS comes next.
  if (ok && (s.pds.Octet(8) & 0x80)) ok = take(s.gds, 28);
  if (ok && (s.pds.Octet(8) & 0x40)) ok = take(s.bms, 6);
  if (ok) ok = take(s.bds, 11);
  // Four bytes must remain for the end marker, which LocateRecord compares without a length check
  // of its own.
  if (ok && off + 4 > L) ok = false;
  if (!ok) {
    problem = "sections run past the end of the record";
    return false;
  }
  return true;
}

namespace {
size_t EndOffset(const GribSections& s) { return static_cast<size_t>(s.bds.data - s.record.data) + s.bds.size; }
int32_t BitsPerValue(Bytes bds) { return bds.Octet(11); }
int32_t UnusedBits(Bytes bds) { return bds.Octet(4) & 0x0F; }
// Flag 0x10 means that further flag octets follow the header, so the packed data begin three
// octets later.
int32_t DataStart(Bytes bds) { return (bds.Octet(4) & 0x10) ? 14 : 11; }
// How many whole values the packed data can hold. A BDS of 112 bytes with 4 unused bits and 12
// bits per value has (112 - 11) * 8 - 4 = 804 bits, which is 67 values. With 0 bits per value the
// result is 0, which says nothing about the number of points, as such a field is constant.
int64_t PackedValueCount(Bytes bds) {
  const int32_t bits = BitsPerValue(bds);
  if (bits == 0) return 0;
  int64_t avail = (static_cast<int64_t>(bds.size) - DataStart(bds)) * 8 - UnusedBits(bds);
  return avail > 0 ? avail / bits : 0;
}
// A number other than 0 here refers to a predefined bit map, and then the section carries no bits
// itself.
bool HasBitmapData(Bytes bms) { return bms.data && bms.Uint2(5) == 0; }
}  // namespace

namespace {
// a * b, or MaxGridPoints + 1 when the product leaves 0..MaxGridPoints.
int64_t CheckedPoints(int64_t a, int64_t b) {
  // The result beyond the limit lets calls be nested: multiplied by 1 or more it stays beyond the
  // limit, and RecordSizes then refuses the record.
  int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r) || r < 0 || r > MaxGridPoints) return MaxGridPoints + 1;
  return r;
}
}  // namespace

// Derives the grid's size from the GDS. nx = -1 marks a grid without one fixed row length.
// Thinned, triangular and harmonic grids need their own rules; the others use the plain product of
// the two counts.
void GribGridSize(GribContext& ctx, Bytes gds, Bytes bds, int32_t& nx, int32_t& ny, int64_t& nxny) {
  nx = static_cast<int32_t>(gds.Uint2(7));
  ny = static_cast<int32_t>(gds.Uint2(9));
  nxny = int64_t{nx} * ny;
  const int32_t type = gds.Octet(6);
  // An nx of 65535 stands for rows of differing length, so the number of points is the sum of a
  // list of row lengths.
  if ((type == 0 || type == 4) && nx == 65535) {
    nx = -1;
    nxny = 0;
    const int32_t pv = gds.Octet(5);
    if (pv != 255) {
      // The list comes after the vertical coordinates, which take four octets each. With no
      // coordinates and pv 33, row 0 is at octet 33 and row 1 at octet 35.
      const size_t start = static_cast<size_t>(gds.Octet(4)) * 4 + static_cast<size_t>(pv);
      for (int32_t i = 0; i < ny; ++i) nxny += gds.Uint2(start + 2 * static_cast<size_t>(i));
    }
  } else if (type == 192) {
    const int64_t nd = gds.Signed3(11), ni = gds.Signed3(14);
    // The grid has nd diamonds of (ni + 1) squared points: nd 10 and ni 128 give 129 * 129 * 10 =
    // 166410, handled as one row.
    nxny = CheckedPoints(CheckedPoints(ni + 1, ni + 1), nd);
    nx = nxny > MaxGridPoints ? -1 : static_cast<int32_t>(nxny);
    ny = 1;
  } else if (type == 50) {
    // nxny keeps the product from the top of the function here, while nx and ny say that the shape
    // is unknown.
    if (bds.Octet(4) & 0x40) {
      nx = ny = -1;
      ctx.Error("*** Complex packing not supported by teglar ***\n");
      return;
    }
    const int32_t bits = BitsPerValue(bds);
    // The first harmonic coefficient is stored unpacked ahead of the others, so the packed data
    // start after 15 octets and one value is added. A BDS of 115 bytes with no unused bits and 16
    // bits per value gives 800 / 16 + 1 = 51.
    const int64_t avail = (static_cast<int64_t>(bds.size) - 15) * 8 - UnusedBits(bds);
    if (bits == 0 || avail < 0 || avail % bits != 0) ctx.Error("inconsistent harmonic BDS\n");
    nxny = (bits == 0 || avail < 0) ? 1 : avail / bits + 1;
    nx = static_cast<int32_t>(nxny);
    ny = 1;
  }
}

// Text that identifies a record by time range, grid size, corners, date and parameter. Since the
// date is part of it, the same field at another date gets a key of its own.
std::string RecordKey(const std::string& timeRange, int32_t nx, int32_t ny, double lat1, double lat2, double lon1,
                      double lon2, const std::string& date, const std::string& description) {
  return timeRange + "@" + Int(nx) + "@" + Int(ny) + "@" + Fixed(lat1) + "@" + Fixed(lat2) + "@" + Fixed(lon1) + "@" +
         Fixed(lon2) + "@" + date + "@" + description;
}

namespace {

// The octets hold thousandths, so 45500 becomes 45.5. GridLines also uses this for Lambert and
// Mercator grid lengths, where it turns metres into kilometres.
double Angle(Bytes s, size_t octet) { return s.Signed3(octet) * 0.001; }
// Without flag 0x80 in octet 17 the increments are not given, and 0.0 is shown in place of
// whatever the octets hold.
double Increment(Bytes gds, size_t octet) { return (gds.Octet(17) & 0x80) ? gds.Signed2(octet) * 0.001 : 0.0; }

// The grid lines of the diagnostic inventory.
void GridLines(GribDecoder& d, const GribSections& s, std::vector<std::string>& out) {
  Bytes g = s.gds;
  // A record without a GDS adds no lines, and neither does a grid type that the switch does not
  // name.
  if (!g.data) return;
  const int32_t type = g.Octet(6), scan = g.Octet(28), mode = g.Octet(17);
  const int32_t bdsgrid = (s.bds.Octet(4) & 0x80) ? 0 : 1;
  const std::string dims = "(" + Int(d.nx) + " x " + Int(d.ny) + ")";
  const std::string tail = " scan " + Int(scan) + " mode " + Int(mode);
  switch (type) {
    case 0:
    case 4: {
      // Relies on the nx that RecordSizes left behind. A count mismatch there replaces -1 by the
      // number of points, and then the record is shown with the regular text.
      const bool thin = d.nx == -1;
      const std::string head = type == 0 ? (thin ? "  thinned latlon: lat  " : "  latlon: lat  ")
                                         : (thin ? "  thinned gaussian: lat  " : "  gaussian: lat  ");
      std::string l1 = head + Fixed(Angle(g, 11)) + " to " + Fixed(Angle(g, 18));
      if (type == 0) l1 += " by " + Fixed(Increment(g, 26)) + "  nxny " + Int(d.nxny);
      out.push_back(l1);
      const std::string pad = type == 0 ? "          long " : "            long ";
      if (thin) {
        out.push_back(pad + Fixed(Angle(g, 14)) + " to " + Fixed(Angle(g, 21)) + ", " + Int(d.nxny) + " grid pts   " +
                      dims + tail + " bdsgrid " + Int(bdsgrid));
        std::string rows = ThinnedRowsText(d.ctx, g);
        if (!rows.empty()) {
          rows.pop_back();
          out.push_back(rows);
        }
      } else {
        out.push_back(pad + Fixed(Angle(g, 14)) + " to " + Fixed(Angle(g, 21)) + " by " + Fixed(Increment(g, 24)) +
                      ", " + dims + tail + " bdsgrid " + Int(bdsgrid));
      }
      break;
    }
    case 5:
      out.push_back("  polar stereo: Lat1 " + Fixed(Angle(g, 11)) + " Long1 " + Fixed(Angle(g, 14)) + " Orient " +
                    Fixed(Angle(g, 18)));
      out.push_back(std::string("     ") + ((g.Octet(27) & 0x80) ? "south" : "north") + " pole " + dims + " Dx " +
                    Int(g.Signed3(21)) + " Dy " + Int(g.Signed3(24)) + tail);
      break;
    case 3:
      out.push_back("  Lambert Conf: Lat1 " + Fixed(Angle(g, 11)) + " Lon1 " + Fixed(Angle(g, 14)) + " Lov " +
                    Fixed(Angle(g, 18)));
      out.push_back("      Latin1 " + Fixed(Angle(g, 29)) + " Latin2 " + Fixed(Angle(g, 32)) + " LatSP " +
                    Fixed(Angle(g, 35)) + " LonSP " + Fixed(Angle(g, 38)));
      out.push_back(std::string("      ") + ((g.Octet(27) & 0x80) ? "South Pole" : "North Pole") + " " + dims + " Dx " +
                    Fixed(Angle(g, 21)) + " Dy " + Fixed(Angle(g, 24)) + tail);
      break;
    case 1:
      out.push_back("  Mercator: lat  " + Fixed(Angle(g, 11)) + " to " + Fixed(Angle(g, 18)) + " by " +
                    Fixed(Angle(g, 32)) + " km  nxny " + Int(d.nxny));
      out.push_back("          long " + Fixed(Angle(g, 14)) + " to " + Fixed(Angle(g, 21)) + " by " +
                    Fixed(Angle(g, 29)) + " km, " + dims + tail + " Latin " + Fixed(Angle(g, 24)) + " bdsgrid " +
                    Int(bdsgrid));
      break;
    case 201:
    case 202:
    case 203: {
      const char* head = type == 201   ? "  Semi-staggered Arakawa E-Grid: lat0 "
                         : type == 202 ? "  filled Arakawa E-Grid: lat0 "
                                       : "  Semi-staggered Arakawa E-Grid (2D): lat0 ";
      // The product is taken from the GDS itself, so it can differ from d.nxny when RecordSizes
      // has replaced that by the packed count. The cast keeps the multiplication in 64 bits.
      out.push_back(head + Fixed(Angle(g, 11)) + " lon0 " + Fixed(Angle(g, 14)) + " nxny " +
                    Int(int64_t{g.Uint2(7)} * g.Uint2(9)));
      const std::string inc = "    dLat " + Fixed(g.Signed2(26) * 0.001) + " dLon " + Fixed(g.Signed2(24) * 0.001);
      if (type != 203) out.push_back(inc + " (" + Int(g.Signed3(21)) + " x " + Int(g.Signed3(18)) + ")" + tail);
      else out.push_back(inc + " (tlm0d " + Fixed(Angle(g, 21)) + " tph0d " + Fixed(Angle(g, 18)) + ")" + tail);
      break;
    }
    case 10: {
      out.push_back("  rotated LatLon grid  lat " + Fixed(Angle(g, 11)) + " to " + Fixed(Angle(g, 18)) + "  lon " +
                    Fixed(Angle(g, 14)) + " to " + Fixed(Angle(g, 21)));
      out.push_back("    nxny " + Int(d.nxny) + "  " + dims + "  dx " + Int(g.Signed2(24)) + " dy " +
                    Int(g.Signed2(26)) + "  scan " + Int(scan) + "  mode " + Int(mode));
      // The rotation angle is a four-octet IBM float, unlike the other angles, which are
      // thousandths in three octets.
      uint8_t ibm[4] = {g.Octet(39), g.Octet(40), g.Octet(41), g.Octet(42)};
      out.push_back("    transform: south pole lat " + Fixed(Angle(g, 33)) + " lon " + Fixed(Angle(g, 36)) +
                    "  rot angle " + Fixed(IbmFloatToDouble(ibm)));
      break;
    }
    case 2: out.push_back("  Gnomonic grid"); break;
    case 50:
      out.push_back("  Harmonic (spectral):  pentagonal spectral truncation: nj " + Int(g.Uint2(7)) + " nk " +
                    Int(g.Uint2(9)) + " nm " + Int(g.Uint2(11)));
      if (g.Octet(13) == 1) out.push_back("  Associated Legendre polynomials");
      break;
    case 192:
      out.push_back("  Triangular grid:  nd " + Int(g.Uint3(11)) + " ni " + Int(g.Uint3(14)) + " (= 2^" +
                    Int(g.Uint2(7)) + " x 3^" + Int(g.Uint2(9)) + ")");
      break;
    default: break;
  }
}

// Empty unless an option asks for the octets. The one-line forms append this text to the line,
// while the diagnostic form makes it an entry of its own.
std::string OctetTexts(const ConverterOptions& o, const GribSections& s, int32_t verbosity) {
  std::string t;
  if (o.PrintPds || o.PrintPds10) t += PdsBytesText(s.pds, o.PrintPds, o.PrintPds10, verbosity);
  if (o.PrintGds || o.PrintGds10) t += GdsBytesText(s.gds, o.PrintGds, o.PrintGds10, verbosity);
  return t;
}

// The inventory line or lines of one record.
std::vector<std::string> InventoryLines(GribDecoder& d, const GribSections& s, int64_t recordNumber, int64_t position,
                                        int32_t missing) {
  GribContext& ctx = d.ctx;
  const ConverterOptions& o = ctx.options;
  Bytes p = s.pds;
  const int32_t verbosity = o.Verbosity;
  const int32_t param = p.Octet(9), levelType = p.Octet(10), levelValue = static_cast<int32_t>(p.Uint2(11));
  const int32_t tri = p.Octet(21), p1 = p.Octet(19), p2 = p.Octet(20), unit = p.Octet(18);
  const std::string name = ParameterShortName(ctx, p);
  const std::string level = GribLevelText(levelType, levelValue, p.Octet(5), verbosity);
  const std::string time = TimeRangeText(tri, p1, p2, unit);
  std::vector<std::string> out;
  // Verbosity -1 and 0 share this form, and just 0 adds the raw kpds numbers. Up to verbosity 1 a
  // record gives one line; verbosity 2 gives at least four.
  if (verbosity <= 0) {
    // The four-digit year option makes a difference only in this form, as the other two pass 1 for
    // it.
    std::string l = Int(recordNumber) + ":" + Int(position) +
                    ":d=" + PdsDateText(ctx, p, o.FourDigitYear ? 1 : 0, o.VerificationTime) + ":" + name + ":";
    if (verbosity == 0)
      l += "kpds5=" + Int(param) + ":kpds6=" + Int(levelType) + ":kpds7=" + Int(levelValue) + ":TR=" + Int(tri) +
           ":P1=" + Int(p1) + ":P2=" + Int(p2) + ":TimeU=" + Int(unit) + ":";
    l += level + ":" + time + EcmwfExtensionText(p, "", ":", verbosity) + EnsembleText(ctx, p, verbosity) +
         "NAve=" + Int(p.Uint2(22)) + OctetTexts(o, s, verbosity);
    out.push_back(l);
  } else if (verbosity == 1) {
    std::string l = Int(recordNumber) + ":" + Int(position) + ":D=" + PdsDateText(ctx, p, 1, o.VerificationTime) + ":" +
                    name + ":" + level + ":" + "kpds=" + Int(param) + "," + Int(levelType) + "," + Int(levelValue) +
                    ":" + time + EcmwfExtensionText(p, "", ":", verbosity) + EnsembleText(ctx, p, verbosity) +
                    ScanModeText(s.gds, 1) + "\"" + ParameterDescription(ctx, p) + OctetTexts(o, s, verbosity);
    out.push_back(l);
  } else {
    // The two-octet level is shown whole and split into its octets: kpds7=1000 appears with
    // levels=(3,232), since 3 * 256 + 232 = 1000.
    std::string l = "rec " + Int(recordNumber) + ":" + Int(position) + ":date " +
                    PdsDateText(ctx, p, 1, o.VerificationTime) + " " + name + " kpds5=" + Int(param) +
                    " kpds6=" + Int(levelType) + " kpds7=" + Int(levelValue) + " levels=(" + Int(levelValue / 256) +
                    "," + Int(levelValue % 256) + ") grid=" + Int(p.Octet(7)) + " " + level + " " +
                    EcmwfExtensionText(p, "", " ", verbosity) + EnsembleText(ctx, p, verbosity) + time;
    // The count is 0 when the section refers to a predefined map, because RecordSizes then has no
    // bits to count.
    if (s.bms.data) l += " bitmap: " + Int(missing) + " undef";
    out.push_back(l);
    out.push_back("  " + name + "=" + ParameterDescription(ctx, p));
    out.push_back("  timerange " + Int(tri) + " P1 " + Int(p1) + " P2 " + Int(p2) + " TimeU " + Int(unit) + "  nx " +
                  Int(d.nx) + " ny " + Int(d.ny) + " GDS grid " + Int(s.gds.data ? s.gds.Octet(6) : -1) +
                  " num_in_ave " + Int(p.Uint2(22)) + " missing " + Int(p.Octet(24)));
    out.push_back("  center " + Int(p.Octet(5)) + " subcenter " + Int(p.Octet(26)) + " process " + Int(p.Octet(6)) +
                  " Table " + Int(p.Octet(4)) + ScanModeText(s.gds, 2));
    GridLines(d, s, out);
    std::string octets = OctetTexts(o, s, verbosity);
    if (!octets.empty()) {
      if (octets.back() == '\n') octets.pop_back();
      out.push_back(octets);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// The failures of a run: result, message and error-file line in one table.

enum class ErrorLine {
  None,          // nothing in the error file
  Message,       // the message and a line end
  RecordAfter,   // the message, " <record number>" and a line end
  RecordBefore,  // "record <record number>: ", the message and a line end
  Detail,        // the step's own text
};

struct DecodeFailureRow {
  DecodeFailure failure;
  int32_t result;
  const char* message;  // "%s" stands for the file name; null keeps "no errors"
  ErrorLine error;
};

// One row per failure that a step can return. "%s" takes the input name in Fail but the dump name
// in Finish, which uses the DumpWrite row. A new DecodeFailure value needs a row here.
constexpr DecodeFailureRow kDecodeFailures[] = {
    {DecodeFailure::OpenInput, ResultNoInput, "could not open file: %s", ErrorLine::None},
    {DecodeFailure::RecordBuffer, ResultFailed, nullptr, ErrorLine::Detail},
    {DecodeFailure::OpenDump, ResultFailed, "could not open dump file", ErrorLine::Message},
    {DecodeFailure::RanOutOfData, ResultFailed, "ran out of data or bad file", ErrorLine::Message},
    {DecodeFailure::MissingRecords, ResultFailed, "missing GRIB record(s)", ErrorLine::Message},
    {DecodeFailure::NoRecords, ResultFailed,
     "no GRIB edition 1 record in %s (another GRIB edition, or no GRIB file at all)", ErrorLine::Message},
    {DecodeFailure::BufferGrowth, ResultFailed, "ran out of memory", ErrorLine::Message},
    {DecodeFailure::ShortRecord, ResultFailed, "error, could not read to end of record", ErrorLine::RecordAfter},
    {DecodeFailure::SectionsPastEnd, ResultFailed, "sections run past the end of the record", ErrorLine::RecordBefore},
    {DecodeFailure::MissingEndSection, ResultFailed, "missing end section 7777", ErrorLine::Detail},
    {DecodeFailure::MemoryProblems, ResultFailed, "memory problems", ErrorLine::Message},
    {DecodeFailure::TooManyValues, ResultFailed, "too many values in the file", ErrorLine::Message},
    {DecodeFailure::TooManyRecords, ResultFailed, "too many records in the file", ErrorLine::Message},
    {DecodeFailure::DumpWrite, ResultFailed, "error writing %s", ErrorLine::Message},
};

const DecodeFailureRow& FailureRow(DecodeFailure f) {
  for (const DecodeFailureRow& row : kDecodeFailures)
    if (row.failure == f) return row;
  // A value without a row gets the first one, which yields the result for a missing input and
  // writes nothing to the error file.
  return kDecodeFailures[0];
}

// Plain text replacement of the first "%s", with no format function, so a percent sign in a file
// name does no harm.
std::string WithName(const char* text, const std::string& name) {
  std::string t = text;
  const size_t at = t.find("%s");
  if (at != std::string::npos) t.replace(at, 2, name);
  return t;
}

// One run over the input file: the decoder, the open input and what the
// current record holds.
struct DecodeRun {
  // Decoder and message are held by reference and must outlive the run; writing to message changes
  // the caller's text directly.
  DecodeRun(GribDecoder& decoder, std::string& outcome) : d(decoder), message(outcome) {}
  GribDecoder& d;
  std::string& message;
  std::FILE* in = nullptr;
  std::string detail;  // error-file text of a Detail failure
  int64_t length = 0;  // of the current record
  GribSections s;
  // Points into the decoder's RecordBuffer, six octets behind the start of the bit map section;
  // null when the record carries no bits.
  const uint8_t* bitmap = nullptr;
  size_t bitmapBytes = 0;
  int32_t bits = 0;
  int32_t missing = 0;
  bool tooLarge = false;  // refused for its size: the dump is taken back
  bool gridMismatch = false;  // the current record's values do not fit its grid
  // Kept from record to record, so its storage is used again and grows only for a larger field.
  std::vector<float> values;

  ConverterOptions& o() { return d.ctx.options; }
};

// Closes the input and the dump; a failed dump write turns a success into
// its failure.
int32_t Finish(DecodeRun& run, int32_t result) {
  GribDecoder& d = run.d;
  if (run.in) std::fclose(run.in);
  run.in = nullptr;
  // A dump that has failed is looked at even if it is no longer open, so that its error is not
  // lost.
  if (d.dump.IsOpen() || d.dump.Failed()) {
    const bool ok = d.dump.Close();
    // An earlier failure keeps its own message and result. A success or a grid mismatch gives way
    // to the write error, because the dump is then incomplete.
    if (!ok && result != ResultFailed && result != ResultNoInput) {
      const DecodeFailureRow& row = FailureRow(DecodeFailure::DumpWrite);
      run.message = WithName(row.message, d.ctx.options.DumpFileName) + ": " + WriteFailureWords(d.dump.Error());
      d.ctx.Error(run.message + "\n");
      result = row.result;
    }
  }
  return result;
}

// Ends the run after a failure: the text goes to the error file and to message, then the dump is
// discarded where the rules below say so, and Finish closes what is open.
int32_t Fail(DecodeRun& run, DecodeFailure f) {
  const DecodeFailureRow& row = FailureRow(f);
  GribContext& ctx = run.d.ctx;
  std::string text = row.message ? WithName(row.message, ctx.options.InputFileName) : std::string();
  // The reason is read here, before Discard or Close can change the state of the dump.
  if (f == DecodeFailure::OpenDump) text += ": " + WriteFailureWords(run.d.dump.Error());
  switch (row.error) {
    case ErrorLine::None: break;
    case ErrorLine::Message: ctx.Error(text + "\n"); break;
    case ErrorLine::RecordAfter: ctx.Error(text + " " + Int(ctx.options.RecordNumber) + "\n"); break;
    case ErrorLine::RecordBefore: ctx.Error("record " + Int(ctx.options.RecordNumber) + ": " + text + "\n"); break;
    case ErrorLine::Detail: ctx.Error(run.detail); break;
  }
  if (row.message) run.message = text;
  if (row.result == ResultNoInput) return row.result;  // nothing open yet
  // A failed run leaves no part of a new dump; an appended one is cut back
  // only when refused for its size.
  if (!ctx.options.Append || run.tooLarge || f == DecodeFailure::TooManyValues || f == DecodeFailure::TooManyRecords)
    run.d.dump.Discard();
  return Finish(run, row.result);
}

// ---------------------------------------------------------------------------
// The steps of a run.

// Opens the input and the dump, reserves the record buffer and skips to the
// selected record.
DecodeFailure OpenRun(DecodeRun& run) {
  GribDecoder& d = run.d;
  ConverterOptions& o = run.o();
  run.in = std::fopen(o.InputFileName.c_str(), "rb");
  if (!run.in) return DecodeFailure::OpenInput;
  try {
    // A starting size, so that smaller records need no further allocation; LocateRecord enlarges
    // the buffer for longer ones.
    if (d.RecordBuffer.size() < 40000) d.RecordBuffer.resize(40000);
  } catch (const std::bad_alloc&) {
    run.detail = "not enough memory\n";
    return DecodeFailure::RecordBuffer;
  }
  // An inventory opens no dump, so an existing file of that name stays as it is.
  if (o.DecodeMode != DecodeInventory) {
    if (!d.dump.Open(o.DumpFileName, o.Append)) return DecodeFailure::OpenDump;
    // DWD output starts with a zero word. Each record then stands between two copies of its
    // length, and DecodeGribFile adds a closing zero.
    if (o.HeaderType == HeaderDwd && o.OutputType == OutputGrib) WriteBigEndianInt(0, d.dump);
  }
  uint8_t window[1024];
  int64_t length = 0;
  // Passes over the records before the selected one by their header lengths, without checking
  // their sections. For record 3 it runs twice and leaves BytePosition just behind record 2.
  for (int32_t i = 1; i < o.SelectedRecord; ++i) {
    if (!SeekNextGrib(run.in, o.BytePosition, length, window, sizeof window, d.ctx)) return DecodeFailure::RanOutOfData;
    o.BytePosition += length;
  }
  // The numbering starts at 1, so selecting record 3 gives 1 + 2 = 3, and the messages name the
  // record by its place in the file.
  if (o.SelectedRecord > 0) o.RecordNumber += o.SelectedRecord - 1;
  return DecodeFailure::None;
}

// Finds the next record, reads it and locates its sections. found is false
// at the end of the file.
DecodeFailure LocateRecord(DecodeRun& run, bool& found) {
  GribDecoder& d = run.d;
  ConverterOptions& o = run.o();
  uint8_t window[1024];
  found = SeekNextGrib(run.in, o.BytePosition, run.length, window, sizeof window, d.ctx) != nullptr;
  if (!found) return DecodeFailure::None;
  // Growing comes before any pointer into the buffer is taken, since resize can move the storage.
  // The sections of the previous record are invalid from here on. The extra 1000 bytes save
  // another growth when the next record is slightly longer.
  if (d.RecordBuffer.size() < static_cast<size_t>(run.length)) {
    try {
      d.RecordBuffer.resize(static_cast<size_t>(run.length) + 1000);
    } catch (const std::bad_alloc&) {
      return DecodeFailure::BufferGrowth;
    }
  }
  uint8_t* rec = d.RecordBuffer.data();
  if (!ReadRecordAt(run.in, o.BytePosition, run.length, rec)) return DecodeFailure::ShortRecord;
  std::string problem;
  if (!LocateSections(rec, run.length, run.s, problem)) return DecodeFailure::SectionsPastEnd;
  const size_t end = EndOffset(run.s);
  // A length that disagrees with the sections is noted but does not end the run, as long as the
  // end marker directly follows the BDS.
  if (static_cast<int64_t>(end) + 4 != run.length) d.ctx.Error("Len of grib message is inconsistent.\n");
  // LocateSections has made sure that four bytes remain behind the BDS, so the comparison stays
  // inside the record. The bytes found in place of the marker go into the error text in
  // hexadecimal.
  if (std::memcmp(rec + end, "7777", 4) != 0) {
    std::string t = "\n\n    missing end section\n";
    for (int i = 0; i < 4; ++i) {
      if (i) t += " ";
      fmt::AppendHex(t, rec[end + static_cast<size_t>(i)], 2, 1);
    }
    run.detail = t + "\n";
    return DecodeFailure::MissingEndSection;
  }
  return DecodeFailure::None;
}

// Grid size of the record and its check against the packed data.
DecodeFailure RecordSizes(DecodeRun& run) {
  GribDecoder& d = run.d;
  GribContext& ctx = d.ctx;
  const GribSections& s = run.s;
  // Reset for each record, while d.DecodeResult keeps a mismatch until the end of the run.
  run.gridMismatch = false;
  run.bits = BitsPerValue(s.bds);
  // The bits start behind six octets of section header: a section of 1006 bytes holds 1000 bytes
  // of map, enough for 8000 points.
  run.bitmap = HasBitmapData(s.bms) ? s.bms.data + 6 : nullptr;
  run.bitmapBytes = run.bitmap ? s.bms.size - 6 : 0;
  if (s.gds.data) {
    GribGridSize(ctx, s.gds, s.bds, d.nx, d.ny, d.nxny);
  } else {
    // Without a GDS the record counts as a single row. Its length comes from the bit map if the
    // section carries one, otherwise from the packed values; a predefined map leaves it at 0.
    d.ny = 1;
    if (s.bms.data && HasBitmapData(s.bms)) {
      // The 48 bits are the six header octets. A section of 1006 bytes with 4 unused bits gives
      // 8048 - 4 - 48 = 7996 points.
      d.nxny = static_cast<int64_t>(s.bms.size) * 8 - (s.bms.Octet(4) & 0x0F) - 48;
      if (d.nxny < 0) d.nxny = 0;
    } else if (s.bms.data) {
      d.nxny = 0;
    } else if (run.bits != 0) {
      d.nxny = PackedValueCount(s.bds);
    } else {
      d.nxny = 1;
      ctx.Error("Missing GDS, constant record .. cannot determine number of data points\n");
    }
    d.nx = d.nxny > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(d.nxny);
  }
  // Checked before nxny is used to read the bit map or to size the value array. tooLarge makes
  // Fail discard the dump even in append mode.
  if (d.nxny > MaxGridPoints || d.nxny < 0) {
    run.tooLarge = true;
    return DecodeFailure::MemoryProblems;
  }
  // MissingPointCount is given nxny as the number of points to look at, so the map must hold at
  // least that many bits.
  if (run.bitmap && static_cast<int64_t>(run.bitmapBytes) * 8 < d.nxny) return DecodeFailure::SectionsPastEnd;
  run.missing = run.bitmap ? MissingPointCount(run.bitmap, d.nxny) : 0;
  // A harmonic field already takes its size from the BDS, and a field with 0 bits per value has no
  // packed count to compare.
  if (s.gds.data && s.gds.Octet(6) != 50 && run.bits != 0) {
    // Points that the map marks as missing have no packed value: 900 packed values and 100 missing
    // points fit a grid of 1000.
    const int64_t count = PackedValueCount(s.bds) + run.missing;
    if (count != d.nxny) {
      const int64_t recordNumber = ctx.options.RecordNumber;
      ctx.Error("grib header at record " + Int(recordNumber) + ": two values of nxny " + Int(d.nxny) + " " +
                Int(count) + "\n");
      ctx.Error("   LEN " + Int(static_cast<int64_t>(s.bds.size)) + " DataStart " + Int(DataStart(s.bds)) +
                " UnusedBits " + Int(UnusedBits(s.bds)) + " #Bits " + Int(run.bits) + " nxny " + Int(d.nxny) + "\n");
      d.DecodeResult = ResultGridMismatch;
      run.gridMismatch = true;
      if (count > MaxGridPoints) {
        run.tooLarge = true;
        return DecodeFailure::MemoryProblems;
      }
      // The packed data win over the GDS: the record goes on as one row of count points, and the
      // inventory, the summary and the dump use this size.
      d.nxny = count;
      d.nx = static_cast<int32_t>(count);
      d.ny = 1;
      // Checked again because count can be larger than the nxny tested above.
      if (run.bitmap && static_cast<int64_t>(run.bitmapBytes) * 8 < d.nxny) return DecodeFailure::SectionsPastEnd;
    }
  }
  return DecodeFailure::None;
}

// The record's part of the summary, and its inventory lines.
void SummaryAndInventory(DecodeRun& run) {
  GribDecoder& d = run.d;
  GribContext& ctx = d.ctx;
  const ConverterOptions& o = ctx.options;
  const GribSections& s = run.s;
  const std::string timeRange = TimeRangeText(s.pds.Octet(21), s.pds.Octet(19), s.pds.Octet(20), s.pds.Octet(18));
  const std::string date = PdsDateText(ctx, s.pds, 1, o.VerificationTime);
  if (s.gds.data) {
    // The same octets are read for each grid type. For a polar stereographic grid, octets 18 and
    // 21 hold the orientation and Dx, as GridLines shows, so lat2 and lon2 are not a corner there.
    d.lat1 = Angle(s.gds, 11);
    d.lon1 = Angle(s.gds, 14);
    d.lat2 = Angle(s.gds, 18);
    d.lon2 = Angle(s.gds, 21);
  } else {
    d.lat1 = d.lon1 = d.lat2 = d.lon2 = 0.0;
  }
  // Record 1 sets the reference size. A later record with another nx or ny clears the flag, and
  // further matching records do not set it again. The sizes compared are those after the
  // correction in RecordSizes.
  if (o.RecordNumber == 1) {
    d.summary.refNx = d.nx;
    d.summary.refNy = d.ny;
    d.summary.ConstantGrid = 1;
  } else if (d.nx != d.summary.refNx || d.ny != d.summary.refNy) {
    d.summary.ConstantGrid = 0;
  }
  d.summary.RecordCount = o.RecordNumber;
  const std::string description = ParameterDescription(ctx, s.pds);
  d.summary.AddDataType(description);
  const int32_t key =
      d.summary.AddRecordKey(RecordKey(timeRange, d.nx, d.ny, d.lat1, d.lat2, d.lon1, d.lon2, date, description));
  // Both reasons can apply to one record, so they are combined as bits; 0 means that neither was
  // found.
  const int32_t undecoded =
      ((s.bds.Octet(4) & 0x40) ? DumpComplexPacked : 0) | (run.gridMismatch ? DumpGridMismatch : 0);
  d.summary.Dump.push_back({key, s.gds.data ? s.gds.Octet(6) : -1, s.gds.data ? s.gds.Octet(28) : 0, s.pds.Octet(10),
                            static_cast<int32_t>(s.pds.Uint2(11)), undecoded});
  // ctx.Memo would drop the lines in a quiet run anyway; testing here saves putting them together.
  if (!o.Quiet && ctx.memo)
    for (const std::string& line : InventoryLines(d, s, o.RecordNumber, o.BytePosition, run.missing)) ctx.Memo(line);
}

// A constant field: no bit map, no bits per value, plain packing. Its one
// value stands for every point, so no value array is needed.
bool IsConstantField(const DecodeRun& run) { return run.bits == 0 && !run.bitmap && !(run.s.bds.Octet(4) & 0xC0); }

// Unpacks the values (unless the field is constant), writes the min/max line
// in the diagnostic verbosity and the values to the dump. written counts a
// record that made output.
DecodeFailure UnpackAndWrite(DecodeRun& run, int64_t& written) {
  GribDecoder& d = run.d;
  GribContext& ctx = d.ctx;
  const ConverterOptions& o = ctx.options;
  const GribSections& s = run.s;
  const bool inventory = o.DecodeMode == DecodeInventory;
  // GRIB output copies the record as it was read, without unpacking it. The length words before
  // and after it belong to the DWD form.
  if (o.OutputType == OutputGrib && !inventory) {
    const uint8_t* rec = d.RecordBuffer.data();
    if (o.HeaderType == HeaderDwd) WriteBigEndianInt(static_cast<int32_t>(run.length), d.dump);
    d.dump.Write(rec, static_cast<size_t>(run.length));
    if (o.HeaderType == HeaderDwd) WriteBigEndianInt(static_cast<int32_t>(run.length), d.dump);
    ++written;
  }
  // Values are needed for text, bin or ieee output and for the min/max line of the diagnostic
  // verbosity. A regular inventory ends here.
  if (!((!inventory && o.OutputType != OutputGrib) || o.Verbosity == 2)) return DecodeFailure::None;
  if (!inventory && o.OutputType != OutputGrib) {
    // The limit covers the whole file. Comparing with the remainder avoids a sum that could
    // overflow, and the count is raised before the memory for the values is requested.
    if (d.nxny > MaxFileValues - d.valuesWritten) return DecodeFailure::TooManyValues;
    d.valuesWritten += d.nxny;
  }
  // values needed: check that the packed data are all there
  const int64_t present = run.bitmap ? d.nxny - run.missing : d.nxny;
  int64_t needBits = 0;
  size_t startOctet = 11;
  if (s.bds.Octet(4) & 0x80) {
    // The first harmonic value is stored outside the packed data, so one value fewer is packed,
    // and the data start after 15 octets.
    needBits = (present > 0 ? present - 1 : 0) * run.bits;
    startOctet = 15;
  } else {
    // Missing points take no bits: 1000 points with 200 missing at 12 bits need 9600 bits, so 1200
    // octets must follow the 11 header octets.
    needBits = present * run.bits;
  }
  // The bound follows from simple packing, so complex packing (flag 0x40) is exempt from it.
  if (!(s.bds.Octet(4) & 0x40) && needBits > (static_cast<int64_t>(s.bds.size) - static_cast<int64_t>(startOctet)) * 8)
    return DecodeFailure::SectionsPastEnd;
  // A value is (R + packed * 2^E) / 10^D. With R 250, E -1, D 1 and a packed 8 that is (250 + 4) /
  // 10 = 25.4. UnpackBds receives R and the step with the decimal scale already multiplied in.
  const int32_t D = s.pds.Signed2(27), E = s.bds.Signed2(5);
  const double tenD = IntPower(10.0, -D), twoE = IntPower(2.0, E);
  uint8_t ibm[4] = {s.bds.Octet(7), s.bds.Octet(8), s.bds.Octet(9), s.bds.Octet(10)};
  const double R = IbmFloatToDouble(ibm);
  RecordValues values;
  // The value array stays unset for a constant field, which is how the code below recognises it; a
  // large constant grid therefore needs no memory for its points.
  if (IsConstantField(run)) {
    values.constant = static_cast<float>(R * tenD);
    run.values.clear();
  } else {
    try {
      run.values.resize(static_cast<size_t>(d.nxny));
    } catch (const std::bad_alloc&) {
      return DecodeFailure::MemoryProblems;
    }
    UnpackBds(run.values.data(), s.bds, run.bitmap, run.bitmapBytes, run.bits, d.nxny, R * tenD, twoE * tenD,
              [&ctx](const std::string& t) { ctx.Error(t); });
    values.values = run.values.data();
  }
  if (o.Verbosity == 2) {
    // The two start crossed, minimum at the top of the float range and maximum at the bottom, so
    // the first defined value replaces both. A record without a defined value prints these
    // starting numbers.
    double mn = 3.4028235e38, mx = -3.4028235e38;
    const int64_t n = values.values ? d.nxny : (d.nxny > 0 ? 1 : 0);  // a constant field: its one value
    for (int64_t i = 0; i < n; ++i) {
      const float v = values[i];
      if (!IsDefinedValue(v)) continue;
      if (v < mn) mn = v;
      if (v > mx) mx = v;
    }
    ctx.Memo("  min/max data " + fmt::G(mn) + " " + fmt::G(mx) + "  num bits " + Int(run.bits) + "  BDS_Ref " +
             fmt::G(R) + "  DecScale " + Int(D) + " BinScale " + Int(E));
    ctx.Memo("");
  }
  // A diagnostic inventory has needed the values just for the line above, and there is no dump
  // open to write to.
  if (inventory) return DecodeFailure::None;
  switch (o.OutputType) {
    case OutputText: WriteTextRecord(values, d.nx, d.ny, d.nxny, o.HeaderType, d.dump); break;
    case OutputBin:
      if (o.SectionBlocks) WriteSectionBlocks(s.pds, s.gds, o.OutputType, o.HeaderType, d.dump);
      WriteBinRecord(values, d.nxny, o.HeaderType, d.dump);
      break;
    case OutputIeee:
      if (o.SectionBlocks) WriteSectionBlocks(s.pds, s.gds, o.OutputType, o.HeaderType, d.dump);
      WriteIeeeRecord(values, d.nxny, o.HeaderType, d.dump);
      break;
    // Reached by GRIB output at the diagnostic verbosity. That record was written and counted at
    // the top, so it must not be counted again.
    default: return DecodeFailure::None;
  }
  ++written;
  return DecodeFailure::None;
}

}  // namespace

// Runs the steps over the file and returns the result code, with message set to match. The options
// are changed on the way: BytePosition and RecordNumber end behind the last record handled.
int32_t DecodeGribFile(GribDecoder& d, std::string& message) {
  message = "no errors";
  d.valuesWritten = 0;
  DecodeRun run(d, message);
  ConverterOptions& o = d.ctx.options;
  if (DecodeFailure f = OpenRun(run); f != DecodeFailure::None) return Fail(run, f);
  const bool single = o.DecodeMode == DecodeRecord || o.DecodeMode == DecodePosition;
  int64_t written = 0, handled = 0;
  for (;;) {
    // A selected record or byte position asks for one record, so the loop stops before searching
    // for a second.
    if (single && (written >= 1 || handled >= 1)) break;
    bool found = false;
    if (DecodeFailure f = LocateRecord(run, found); f != DecodeFailure::None) return Fail(run, f);
    // The end of the file is a failure when the wanted record was not reached or when the file
    // held no record. Otherwise it is the normal way out of the loop.
    if (!found) {
      if (single) return Fail(run, DecodeFailure::MissingRecords);
      if (handled == 0) return Fail(run, DecodeFailure::NoRecords);
      break;
    }
    // Tested after a further record was found, so a file with exactly MaxFileRecords records still
    // passes.
    if (handled >= MaxFileRecords) return Fail(run, DecodeFailure::TooManyRecords);
    if (DecodeFailure f = RecordSizes(run); f != DecodeFailure::None) return Fail(run, f);
    SummaryAndInventory(run);
    if (DecodeFailure f = UnpackAndWrite(run, written); f != DecodeFailure::None) return Fail(run, f);
    ++handled;
    // Jumping by the record's own length keeps the letters "GRIB" inside packed data from being
    // taken for a new record. Bytes between records are left to SeekNextGrib.
    o.BytePosition += run.length;
    o.RecordNumber += 1;
  }
  if (o.DecodeMode != DecodeInventory && o.HeaderType == HeaderDwd && o.OutputType == OutputGrib)
    WriteBigEndianInt(0, d.dump);
  // A mismatch does not stop the loop, so its message is set here, after the last record. Finish
  // can still replace it if closing the dump fails.
  if (d.DecodeResult == ResultGridMismatch) message = GridMismatchText;
  return Finish(run, d.DecodeResult);
}

}  // namespace grib

/*
 * Runs one conversion from the argument list to a result code. RunConverter opens the error file,
 * lets ParseCommandLine turn the arguments into options, checks that the input opens, calls
 * grib::DecodeGribFile and has WriteGridSummary store what the decoder gathered. These steps share
 * one ConverterRun: its decoder context holds the options, and its optional view callbacks receive
 * labels and memo lines. The error file has to be open before decoding, because the decoder
 * context keeps a pointer to it.
 */
#include "decoder/AeolyxRun.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>

#include "decoder/AeolyxIni.h"
#include "decoder/GribDump.h"
#include "decoder/GribFormat.h"

namespace aeolyx {

using grib::ConverterOptions;
using grib::fmt::Int;

// The extern declaration in the header gives this const pointer external linkage; without it the
// name would be local to this source file.
const char* const VersionText = "v1.8.0.12g (8-06)";

namespace {
// The positions matter: RunConverter writes entries 0, 2 and 3 to the error file by index and
// takes the version from VersionText, so a line inserted here shifts that text.
const char* const kBanner[] = {"Portable GRIB edition 1 decoder", VersionText, "Aeolyx: grib converter for Zorvant",
                               "text dump, inventory and summary INI file"};

// Leading integer as atol reads it: 0 when there is none.
int64_t LeadingNumber(const std::string& s) {
  // Blanks and tabs are skipped by hand, and so is a plus sign, because from_chars accepts
  // neither. A minus sign is left to it: " +12abc" gives 12 and "-5" gives -5.
  size_t p = s.find_first_not_of(" \t");
  if (p == std::string::npos) return 0;
  if (s[p] == '+') ++p;
  int64_t v = 0;
  auto r = std::from_chars(s.data() + p, s.data() + s.size(), v);
  // A number too large for int64_t also sets ec, so it becomes 0 and is not clamped to the largest
  // value.
  return r.ec == std::errc() ? v : 0;
}

// One command-line option. The handlers capture nothing, so each lambda converts to this plain
// function pointer, and their const auto& parameter takes its type from it.
struct OptionRow {
  const char* name;
  // Applies the option; i may move past a value argument.
  ParseOutcome (*apply)(const std::vector<std::string>& args, size_t& i, ConverterRun& run);
};

// The options live in the decoder's context, so what a handler sets here is what the decoder reads
// later, with no copy in between.
ConverterOptions& Opt(ConverterRun& r) { return r.decoder.ctx.options; }
// Gives a decoding option an output format when none was chosen, in either order: "-text -d 3"
// keeps text, and in "-d 3 -text" the later option replaces bin.
void NoneToBin(ConverterRun& r) {
  if (Opt(r).OutputType == grib::OutputNone) Opt(r).OutputType = grib::OutputBin;
}
constexpr ParseOutcome kRun = ParseOutcome::Run;

// Names are compared whole and with case, so "-v", "-V" and "--v" are three options. Options that
// set the same field overwrite one another: "-v -s" ends with verbosity -1.
const OptionRow kOptions[] = {
    {"-PDS",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).PrintPds = true;
       return kRun;
     }},
    {"-PDS10",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).PrintPds10 = true;
       return kRun;
     }},
    {"-GDS",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).PrintGds = true;
       return kRun;
     }},
    {"-GDS10",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).PrintGds10 = true;
       return kRun;
     }},
    {"-v",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).Verbosity = 1;
       return kRun;
     }},
    {"-V",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).Verbosity = 2;
       return kRun;
     }},
    {"-s",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).Verbosity = -1;
       return kRun;
     }},
    {"-text",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).OutputType = grib::OutputText;
       return kRun;
     }},
    {"-bin",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).OutputType = grib::OutputBin;
       return kRun;
     }},
    {"-ieee",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).OutputType = grib::OutputIeee;
       return kRun;
     }},
    {"-grib",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).OutputType = grib::OutputGrib;
       return kRun;
     }},
    {"-nh",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).HeaderType = grib::HeaderNone;
       return kRun;
     }},
    {"-h",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).HeaderType = grib::HeaderSimple;
       return kRun;
     }},
    {"-dwdgrib",
     [](const auto&, size_t&, ConverterRun& r) {
       // The decoder writes its DWD length words when both fields have these values, so a later
       // "-nh" or "-bin" turns them off again.
       Opt(r).HeaderType = grib::HeaderDwd;
       Opt(r).OutputType = grib::OutputGrib;
       return kRun;
     }},
    {"-append",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).Append = true;
       return kRun;
     }},
    {"-verf",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).VerificationTime = true;
       return kRun;
     }},
    {"-d",
     [](const std::vector<std::string>& a, size_t& i, ConverterRun& r) {
       // Advancing i uses up the value; otherwise the parse loop would take it for the input file
       // name.
       std::string v = i + 1 < a.size() ? a[++i] : "";
       if (v == "all") {
         Opt(r).DecodeMode = grib::DecodeAll;
       } else {
         int64_t n = LeadingNumber(v);
         // A number outside int32_t becomes 0, where a bare cast would turn 5000000000 into
         // 705032704. OpenRun skips no records for 0 or a negative number, so the first record
         // found is decoded.
         Opt(r).SelectedRecord = n > INT32_MAX || n < INT32_MIN ? 0 : static_cast<int32_t>(n);
         Opt(r).DecodeMode = grib::DecodeRecord;
       }
       NoneToBin(r);
       return kRun;
     }},
    {"-p",
     [](const std::vector<std::string>& a, size_t& i, ConverterRun& r) {
       // The decoder searches forward from this offset, so it need not be the exact start of a
       // record. SelectedRecord 1 makes OpenRun skip nothing and leaves the record number at 1.
       Opt(r).BytePosition = i + 1 < a.size() ? LeadingNumber(a[++i]) : 0;
       // Seeking to a negative offset fails, which would end the search before it began.
       if (Opt(r).BytePosition < 0) Opt(r).BytePosition = 0;
       Opt(r).SelectedRecord = 1;
       Opt(r).DecodeMode = grib::DecodePosition;
       NoneToBin(r);
       return kRun;
     }},
    {"-i",
     [](const auto&, size_t&, ConverterRun& r) {
       NoneToBin(r);
       // Any outcome other than Run ends the parsing, so the arguments behind "-i" are not looked
       // at.
       return ParseOutcome::StdinNotImplemented;
     }},
    {"-q", [](const auto&, size_t&, ConverterRun&) { return kRun; }},
    {"-H",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).SectionBlocks = true;
       return kRun;
     }},
    {"-NH",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).SectionBlocks = false;
       return kRun;
     }},
    {"-4yr",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).FourDigitYear = true;
       return kRun;
     }},
    {"-ncep_opn",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).NcepTableChoice = 3;
       return kRun;
     }},
    {"-ncep_rean",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).NcepTableChoice = 2;
       return kRun;
     }},
    {"-o",
     [](const std::vector<std::string>& a, size_t& i, ConverterRun& r) {
       // A trailing "-o" without a value is ignored and the default dump name stays.
       // outputArgument counts from 1 so that 0 can mean "not given".
       if (i + 1 < a.size()) {
         ++i;
         Opt(r).DumpFileName = a[i].substr(0, 499);
         r.outputArgument = static_cast<int32_t>(i + 1);
       }
       return kRun;
     }},
    {"-ini",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).WriteIni = true;
       return kRun;
     }},
    {"--v", [](const auto&, size_t&, ConverterRun&) { return ParseOutcome::Version; }},
    {"--h", [](const auto&, size_t&, ConverterRun&) { return ParseOutcome::Usage; }},
    {"--help", [](const auto&, size_t&, ConverterRun&) { return ParseOutcome::Usage; }},
    {"-help", [](const auto&, size_t&, ConverterRun&) { return ParseOutcome::Usage; }},
    {"-min",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).Minutes = true;
       return kRun;
     }},
    {"-ncep_ens",
     [](const auto&, size_t&, ConverterRun& r) {
       Opt(r).NcepEnsemble = true;
       return kRun;
     }},
};

// strftime returns 0 when the text does not fit the buffer, which gives an empty string. The two
// formats used here need 10 and 8 characters.
std::string TimeStamp(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

// "out/a.bin" gives "a.bin", while "out/" gives an empty string, which WriteGridSummary uses to
// recognise a path without a file name.
std::string FileNamePart(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

// Keeps three things in step: the flag that mutes Memo, the decoder's Quiet option and the
// window's layout. Setting compact directly would leave the decoder building lines that Memo then
// drops.
void ConverterRun::SetCompactLayout(bool on) {
  compact = on;
  decoder.ctx.options.Quiet = on;
  if (view.setCompactLayout) view.setCompactLayout(on);
}

// Text is dropped while the layout is compact, so a path whose words must be seen has to call
// SetCompactLayout(false) first. After decoding in a quiet run, the final message reaches the
// label and the error file but not the memo.
void ConverterRun::Memo(const std::string& text) {
  if (!compact && view.memo) view.memo(text);
}

// These texts are kept apart from kOptions, so a new option needs an entry in both places.
std::vector<std::string> UsageLines() {
  std::vector<std::string> l(std::begin(kBanner), std::end(kBanner));
  const char* const rest[] = {
      "   usage: teglar [grib file] [options]",
      " ",
      "Inventory/diagnostic-output selections",
      "   -s/-v                   short/verbose inventory",
      "   -V                      diagnostic output (not inventory)",
      "   (none)                  regular inventory",
      " ",
      "  Options",
      "   -PDS/-PDS10             print PDS in hex/decimal",
      "   -GDS/-GDS10             print GDS in hex/decimal",
      "   -verf                   print forecast verification time",
      "   -ncep_opn/-ncep_rean    default T62 NCEP grib table",
      "   -4yr                    print year using 4 digits",
      "   -min                    print minutes",
      "   -ncep_ens               ensemble info encoded in ncep format",
      " ",
      "Decoding GRIB selection",
      "   -d [record number|all]  decode record number",
      "   -p [byte position]      decode record at byte position",
      "   -i                      NOT AVAIL, decode controlled by stdin (inventory list)",
      "   (none)                  no decoding",
      " ",
      "  Options",
      "   -text/-ieee/-grib/-bin  convert to text/ieee/grib/bin (default)",
      "   -nh/-h                  output will have no headers/headers (default)",
      "   -dwdgrib                output dwd headers, grib (do not append)",
      "   -H                      output will include PDS and GDS (-bin/-ieee only)",
      "   -append                 append to output file",
      "   -o [file]               output file name, 'dump' is default",
      "   -ini                    grid data to output file with ext .ini",
      "   -q                      quiet, no output screen and auto closure",
      " ",
      "General Unix stuff",
      "   --v                     version info",
      "   --h[elp]                this help info",
  };
  l.insert(l.end(), std::begin(rest), std::end(rest));
  return l;
}

// Goes through run.Memo line by line and shows nothing in the compact layout; both callers in
// RunConverter leave that layout beforehand.
void ShowUsage(ConverterRun& run) {
  for (const std::string& line : UsageLines()) run.Memo(line);
}

// Takes one argument per pass, though a handler may step i over its value. The first argument that
// matches no option becomes the input file, even if it starts with a dash: "-xyz in.grb" makes
// "-xyz" the input and reports "in.grb". Surplus arguments are reported and parsing goes on.
ParseOutcome ParseCommandLine(const std::vector<std::string>& args, ConverterRun& run) {
  for (size_t i = 0; i < args.size(); ++i) {
    const OptionRow* match = nullptr;
    for (const OptionRow& row : kOptions) {
      if (args[i] == row.name) {
        match = &row;
        break;
      }
    }
    if (match) {
      ParseOutcome o = match->apply(args, i, run);
      if (o != ParseOutcome::Run) return o;
      continue;
    }
    if (run.inputArgument == 0) {
      // Positions count from 1, so 0 stands for "no input yet"; RunConverter tests the same value
      // to report a missing file.
      run.inputArgument = static_cast<int32_t>(i + 1);
      Opt(run).InputFileName = args[i];
    } else {
      const std::string t = "argument: " + args[i] + " ????";
      run.Label(run.view.setLabel6, t);
      run.Memo(t);
      run.errorFile.Write(t + "\n");
    }
  }
  return ParseOutcome::Run;
}

// With the program folder "/opt/x/", the dump name "out/run.1.bin" gives "/opt/x/run.1.INI": the
// folder of the dump is dropped and only the last extension is replaced.
std::string SummaryFileName(const std::string& dumpFileName, const std::string& programDir) {
  std::string name = FileNamePart(dumpFileName);
  size_t dot = name.find_last_of('.');
  // The dot > 0 test keeps a name that starts with its only dot: ".cfg" becomes ".cfg.INI" and is
  // not erased to nothing.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return programDir + name + ".INI";
}

// Loads the existing file, removes the four sections written here, rebuilds them and saves. With a
// record count of 0 the old sections are still removed, so no results of an earlier run stay
// behind.
bool WriteGridSummary(const grib::GridSummary& summary, const ConverterOptions& options, const std::string& programDir,
                      std::string& path, int* error) {
  if (error) *error = 0;
  if (options.DumpFileName.empty() || !options.WriteIni) return true;
  path = SummaryFileName(options.DumpFileName, programDir);
  // A dump name ending in "/" has no file part; without this test the summary would go to a file
  // named just ".INI".
  if (FileNamePart(options.DumpFileName).empty()) return true;
  IniText ini;
  ini.Load(path);
  ini.EraseSection("grib");
  ini.EraseSection("data");
  ini.EraseSection("records");
  ini.EraseSection("dump");
  if (summary.RecordCount != 0) {
    ini.WriteString("grib", "const", Int(summary.ConstantGrid));
    ini.WriteString("grib", "nrec", Int(summary.RecordCount));
    for (size_t i = 0; i < summary.DataTypes.size(); ++i)
      ini.WriteString("data", Int(static_cast<int64_t>(i + 1)), summary.DataTypes[i]);
    for (size_t i = 0; i < summary.RecordKeys.size(); ++i)
      ini.WriteString("records", Int(static_cast<int64_t>(i + 1)), summary.RecordKeys[i]);
    // Which key each dump record has, its grid, its level and, when its
    // values are not decoded, why: records that share a key, grids that are
    // not latitude/longitude, the level of each record and values left
    // undecoded are known to the reader.
    std::vector<std::pair<std::string, std::string>> dump;
    dump.reserve(summary.Dump.size());
    for (size_t i = 0; i < summary.Dump.size(); ++i) {
      const grib::DumpEntry& e = summary.Dump[i];
      // Key 2, grid type 0, scan mode 64, level type 100 and level 500 give "2@0@64@100@500". A
      // sixth field appears only when the values are not decoded, and a record without a GDS has
      // grid type -1.
      std::string line =
          Int(e.key) + "@" + Int(e.gridType) + "@" + Int(e.scanMode) + "@" + Int(e.levelType) + "@" + Int(e.levelValue);
      if (e.undecoded != 0) line += "@" + Int(e.undecoded);
      dump.emplace_back(Int(static_cast<int64_t>(i + 1)), line);
    }
    // Appending relies on the erase above; otherwise an existing "dump" section would be met a
    // second time.
    ini.AppendSection("dump", dump);
  }
  return ini.Save(path, error);
}

int32_t RunConverter(ConverterRun& run, const std::vector<std::string>& args) {
  RunView& v = run.view;
  // A run starts in the compact layout, where Memo is mute. The early exits call this first so
  // that their text can be seen, even when "-q" was given.
  auto toFull = [&run] {
    if (run.compact) run.SetCompactLayout(false);
  };
  // 1: the error file
  const std::string errorPath = run.programDir + "error.txt";
  run.Label(v.setLabel3, "error file= " + errorPath);
  // "-q" is looked for ahead of the real parsing because ParseCommandLine may stop early, for
  // example at "--v", and because a failure to open the error file returns before it is called.
  for (const std::string& a : args)
    if (a == "-q") run.quietRun = true;
  if (!run.folderError.empty() || !run.errorFile.Open(errorPath)) {
    // errno is saved at once, since the layout, label and memo callbacks below may change it
    // before strerror reads it.
    const int openError = errno;
    toFull();
    std::string t = "Cannot open error file : " + errorPath + "\n";
    if (!run.folderError.empty()) t += run.folderError + "\n";
    run.message = t;
    run.Label(v.setLabel6, t);
    run.Memo(t);
    // A quiet run ends at once and its window is never seen: the words go
    // to standard error as well, with the reason.
    std::string reason = run.folderError.empty() ? std::string(std::strerror(openError)) + "\n" : "";
    std::fputs((t + reason).c_str(), stderr);
    std::fflush(stderr);
    return 1;
  }
  run.decoder.ctx.errorFile = &run.errorFile;
  // A memo function set by the caller is kept. The default one captures run by reference, so run
  // has to outlive the decoder's use of it.
  if (!run.decoder.ctx.memo) run.decoder.ctx.memo = [&run](const std::string& t) { run.Memo(t); };
  // 2: its header
  run.errorFile.Write("TEGLAR for Windows : error message file (replaces stderr)\ndate : " + TimeStamp("%Y-%m-%d") +
                      "   time : " + TimeStamp("%H:%M:%S") + "\n\n");
  // 3: no arguments
  if (args.empty()) {
    if (v.beep) v.beep();
    toFull();
    ShowUsage(run);
    run.Label(v.setLabel1, run.programPath);
    run.Label(v.setLabel2, "no input");
    run.Label(v.setLabel6, "read the following instructions ...");
    return 0;
  }
  // 4: the arguments and the layout
  std::string used = "used arguments : ";
  for (const std::string& a : args) used += " " + a;
  run.Label(v.setLabel1, used);
  // A fresh run has compact true but the decoder's Quiet false; one of these calls makes them
  // agree before anything is decoded.
  if (run.quietRun) run.SetCompactLayout(true);
  else if (run.compact) run.SetCompactLayout(false);
  // 5: the options
  auto finish = [&](int32_t result) {
    const std::string t = Int(result) + ", " + run.message;
    run.Label(v.setLabel6, t);
    run.Memo(run.message);
    run.errorFile.Write(t);
    return result;
  };
  // The layout is settled before this call so that reports of surplus arguments reach the memo in
  // a run without "-q".
  switch (ParseCommandLine(args, run)) {
    case ParseOutcome::Version:
      toFull();
      run.Label(v.setLabel6, std::string("teglar: ") + VersionText);
      for (const char* line : kBanner) run.Memo(line);
      run.errorFile.Write(std::string(kBanner[0]) + " " + VersionText + "\n" + kBanner[2] + "\n" + kBanner[3] + "\n");
      return 0;
    case ParseOutcome::Usage:
      toFull();
      ShowUsage(run);
      run.Label(v.setLabel6, std::string("teglar: ") + VersionText);
      return 0;
    case ParseOutcome::StdinNotImplemented:
      toFull();
      run.message = "-i <stdin> option not implemented in this verion.";
      return finish(1);
    case ParseOutcome::Run: break;
  }
  ConverterOptions& o = run.decoder.ctx.options;
  // 6, 7: the input
  if (run.inputArgument == 0) {
    toFull();
    run.message = "no GRIB file to process";
    return finish(8);
  }
  // Opened just to see whether it can be read; the decoder opens it again by name. Testing here
  // gives this case its own result, 7.
  if (std::FILE* f = std::fopen(o.InputFileName.c_str(), "rb")) {
    std::fclose(f);
  } else {
    toFull();
    run.message = "could not open file: " + o.InputFileName;
    return finish(7);
  }
  // 8: the file names
  run.Label(v.setLabel2, "inputfile= " + o.InputFileName + "   outputfile= " +
                             (run.outputArgument ? args[static_cast<size_t>(run.outputArgument - 1)] : "dump"));
  // Decoding is one long call, so the window gets its chance to draw the new labels now.
  if (v.repaint) v.repaint();
  // 9: decode, then the summary
  int32_t result = grib::DecodeGribFile(run.decoder, run.message);
  // Records that do not fit their grid leave the others to be read.
  if (result == 0 || result == grib::ResultGridMismatch) {
    std::string path;
    int error = 0;
    // A failed summary replaces the decoder's message and result even though the dump may be
    // complete; finish then reports result 8.
    if (!WriteGridSummary(run.decoder.summary, o, run.programDir, path, &error)) {
      run.message = "could not write " + path + ": " + grib::WriteFailureWords(error);
      run.errorFile.Write(run.message + "\n");
      result = 8;
    }
  }
  // 10: the result
  return finish(result);
}

}  // namespace aeolyx

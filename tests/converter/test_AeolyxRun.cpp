// The converter program without its window: command line, run, result texts,
// error file and summary INI file; and the program itself started as Zorvant
// starts it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "EnvValue.h"
#include "GribTestSupport.h"
#include "ProgramFolderRule.h"
#include "decoder/AeolyxRun.h"
#include "decoder/AeolyxIni.h"
#include "decoder/ProgramFolder.h"

extern char** environ;

using namespace aeolyx;
using namespace gribtest;

namespace {
struct FakeWindow {
  std::string label1, label2, label3, label6;
  std::vector<std::string> memo;
  std::vector<bool> layouts;
  int beeps = 0;
  void Attach(ConverterRun& run) {
    run.view.setLabel1 = [this](const std::string& t) { label1 = t; };
    run.view.setLabel2 = [this](const std::string& t) { label2 = t; };
    run.view.setLabel3 = [this](const std::string& t) { label3 = t; };
    run.view.setLabel6 = [this](const std::string& t) { label6 = t; };
    run.view.memo = [this](const std::string& t) { memo.push_back(t); };
    run.view.setCompactLayout = [this](bool c) { layouts.push_back(c); };
    run.view.beep = [this] { ++beeps; };
  }
};

// A run as the window's create handler leaves it: compact layout.
struct Program {
  TempDir dir;
  FakeWindow window;
  ConverterRun run;
  int32_t result = -99;
  Program() {
    run.programDir = dir.path + "/";
    run.programPath = dir / "aeolyx";
    window.Attach(run);
    run.SetCompactLayout(true);
    window.layouts.clear();
  }
  int32_t Run(const std::vector<std::string>& args) {
    result = RunConverter(run, args);
    run.errorFile.Close();
    run.decoder.dump.Close();
    return result;
  }
  std::string Errors() { return ReadFile(dir / "error.txt"); }
  // The error file without its header (date and time).
  std::string ErrorsAfterHeader() {
    std::string e = Errors();
    size_t p = e.find("\r\n\r\n");
    return p == std::string::npos ? e : e.substr(p + 4);
  }
  const grib::ConverterOptions& opt() { return run.decoder.ctx.options; }
};

ParseOutcome Parse(const std::vector<std::string>& args, ConverterRun& run) { return ParseCommandLine(args, run); }
}  // namespace

TEST(AeolyxRun, CommandLineTable) {
  {
    ConverterRun r;
    EXPECT_EQ(Parse({"grib.grb", "-q", "-d", "all", "-text", "-ini", "-o", "ZORVANT_grib.dat"}, r), ParseOutcome::Run);
    const auto& o = r.decoder.ctx.options;
    EXPECT_EQ(o.InputFileName, "grib.grb");
    EXPECT_EQ(o.DecodeMode, grib::DecodeAll);
    EXPECT_EQ(o.OutputType, grib::OutputText);
    EXPECT_TRUE(o.WriteIni);
    EXPECT_EQ(o.DumpFileName, "ZORVANT_grib.dat");
    EXPECT_EQ(r.inputArgument, 1);
    EXPECT_EQ(r.outputArgument, 8);
  }
  {
    ConverterRun r;  // a trailing "-o" is ignored
    Parse({"in.grb", "-o"}, r);
    EXPECT_EQ(r.decoder.ctx.options.DumpFileName, "dump");
    EXPECT_EQ(r.outputArgument, 0);
  }
  {
    ConverterRun r;  // "-d" without a value, and with "abc"
    Parse({"in.grb", "-d"}, r);
    EXPECT_EQ(r.decoder.ctx.options.SelectedRecord, 0);
    EXPECT_EQ(r.decoder.ctx.options.DecodeMode, grib::DecodeRecord);
    EXPECT_EQ(r.decoder.ctx.options.OutputType, grib::OutputBin);
    ConverterRun r2;
    Parse({"-d", "abc", "in.grb"}, r2);
    EXPECT_EQ(r2.decoder.ctx.options.SelectedRecord, 0);
    EXPECT_EQ(r2.decoder.ctx.options.InputFileName, "in.grb");
    ConverterRun r3;
    Parse({"-text", "-d", "3"}, r3);
    EXPECT_EQ(r3.decoder.ctx.options.SelectedRecord, 3);
    EXPECT_EQ(r3.decoder.ctx.options.OutputType, grib::OutputText);
  }
  {
    ConverterRun r;
    Parse({"-p", "22068", "x", "-V", "-s", "-PDS10", "-GDS", "-dwdgrib", "-4yr", "-ncep_rean", "-H", "-verf"}, r);
    const auto& o = r.decoder.ctx.options;
    EXPECT_EQ(o.BytePosition, 22068);
    EXPECT_EQ(o.SelectedRecord, 1);
    EXPECT_EQ(o.DecodeMode, grib::DecodePosition);
    EXPECT_EQ(o.Verbosity, -1);  // the later one wins
    EXPECT_TRUE(o.PrintPds10 && o.PrintGds && !o.PrintPds);
    EXPECT_EQ(o.HeaderType, grib::HeaderDwd);
    EXPECT_EQ(o.OutputType, grib::OutputGrib);
    EXPECT_TRUE(o.FourDigitYear && o.SectionBlocks && o.VerificationTime);
    EXPECT_EQ(o.NcepTableChoice, 2);
  }
  {
    ConverterRun r;  // options are compared exactly
    FakeWindow w;
    w.Attach(r);
    r.compact = false;
    Parse({"a.grb", "b.grb", "-TEXT"}, r);
    EXPECT_EQ(r.decoder.ctx.options.InputFileName, "a.grb");
    EXPECT_EQ(w.label6, "argument: -TEXT ????");
    EXPECT_EQ(w.memo, (std::vector<std::string>{"argument: b.grb ????", "argument: -TEXT ????"}));
  }
  ConverterRun v, h, i;
  EXPECT_EQ(Parse({"x", "--v", "--help"}, v), ParseOutcome::Version);
  EXPECT_EQ(Parse({"--help"}, h), ParseOutcome::Usage);
  EXPECT_EQ(Parse({"-i"}, i), ParseOutcome::StdinNotImplemented);
  EXPECT_EQ(i.decoder.ctx.options.OutputType, grib::OutputBin);
}

TEST(AeolyxRun, NoArgumentsShowUsage) {
  Program p;
  EXPECT_EQ(p.Run({}), 0);
  EXPECT_EQ(p.window.beeps, 1);
  EXPECT_EQ(p.window.layouts, (std::vector<bool>{false}));
  EXPECT_EQ(p.window.label6, "read the following instructions ...");
  EXPECT_EQ(p.window.label2, "no input");
  EXPECT_EQ(p.window.label1, p.run.programPath);
  EXPECT_EQ(p.window.label3, "error file= " + (p.dir / "error.txt"));
  ASSERT_EQ(p.window.memo.size(), UsageLines().size());
  EXPECT_EQ(p.window.memo[0], "Portable GRIB edition 1 decoder");
  EXPECT_EQ(p.window.memo[4], "   usage: teglar [grib file] [options]");
  EXPECT_EQ(p.window.memo.back(), "   --h[elp]                this help info");
  EXPECT_EQ(p.Errors().rfind("TEGLAR for Windows : error message file (replaces stderr)\r\ndate : ", 0), 0u);
}

TEST(AeolyxRun, QuietRunWritesDumpSummaryAndResult) {
  Program p;
  const std::string dump = p.dir / "ZORVANT_grib.dat";
  EXPECT_EQ(p.Run({Data("wind.grb"), "-q", "-d", "all", "-text", "-ini", "-o", dump}), 0);
  EXPECT_TRUE(p.run.compact);
  EXPECT_TRUE(p.run.quietRun);
  EXPECT_TRUE(p.window.memo.empty());
  EXPECT_EQ(p.window.label6, "0, no errors");
  EXPECT_EQ(p.window.label1, "used arguments :  " + Data("wind.grb") + " -q -d all -text -ini -o " + dump);
  EXPECT_EQ(p.window.label2, "inputfile= " + Data("wind.grb") + "   outputfile= " + dump);
  EXPECT_EQ(p.ErrorsAfterHeader(), "0, no errors");
  ExpectReference(ReadFile(dump), "wind.text.ref");
  ExpectReference(ReadFile(p.dir / "ZORVANT_grib.INI"), "wind.summary.ref");
}

TEST(AeolyxRun, SummaryKeepsOtherSectionsAndNamesStayInTheProgramFolder) {
  Program p;
  WriteFile(p.dir / "x.INI", "[mine]\r\nKey=Value\r\n[DATA]\r\ngribfile=old.wind.grb.bz2\r\n[Records]\r\n1=old\r\n");
  TempDir work;
  EXPECT_EQ(p.Run({Data("wind.grb"), "-d", "all", "-text", "-ini", "-o", work / "sub/../x.dat"}),
            8);  // no folder "sub"
  Program q;
  WriteFile(q.dir / "x.INI", "[mine]\r\nKey=Value\r\n[DATA]\r\ngribfile=old.wind.grb.bz2\r\n[Records]\r\n1=old\r\n");
  EXPECT_EQ(q.Run({Data("wind.grb"), "-d", "all", "-text", "-ini", "-o", work / "x.dat"}), 0);
  const std::string ini = ReadFile(q.dir / "x.INI");
  EXPECT_EQ(ini.rfind("[mine]\r\nKey=Value\r\n\r\n[grib]\r\nconst=1\r\nnrec=6\r\n", 0), 0u) << ini;
  EXPECT_EQ(ini.find("old"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(work / "x.INI"));

  // An empty input fails with its reason and leaves the summary and no dump.
  Program e;
  WriteFile(e.dir / "empty.grb", "");
  const std::string kept = "[grib]\r\nconst=1\r\n[mine]\r\nKey=Value\r\n[data]\r\n1=x\r\n";
  WriteFile(e.dir / "y.INI", kept);
  EXPECT_EQ(e.Run({e.dir / "empty.grb", "-d", "all", "-text", "-ini", "-o", work / "y.dat"}), 8);
  EXPECT_EQ(e.window.label6, "8, no GRIB edition 1 record in " + (e.dir / "empty.grb") +
                                 " (another GRIB edition, or no GRIB file at all)");
  EXPECT_EQ(ReadFile(e.dir / "y.INI"), kept);
  EXPECT_FALSE(std::filesystem::exists(work / "y.dat"));
}

TEST(AeolyxRun, FailuresAndTheirTexts) {
  {
    // Result 15 says why in words, and the summary lists every record, so
    // that those that fit are read.
    Program p;
    TempDir work;
    const std::string good = ReadFile(Data("wind.grb")).substr(0, 108);
    std::string rec = good;
    rec[8 + 28 + 7] = 5;  // nx 5: more points than packed
    WriteFile(work / "bad.grb", good + rec);
    EXPECT_EQ(p.Run({work / "bad.grb", "-q", "-d", "all", "-text", "-ini", "-o", work / "b.dat"}), 15);
    EXPECT_EQ(p.window.label6, "15, a record's values do not fit its grid: complex packing is not decoded");
    aeolyx::IniText summary;
    summary.Load(p.dir / "b.INI");
    EXPECT_EQ(summary.ReadString("grib", "nrec", ""), "2");
    // the record that does not fit is marked so
    const std::string line = summary.ReadString("dump", "2", "");
    EXPECT_EQ(line.substr(line.rfind('@')), "@2") << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '@'), 5) << line;
    const std::string fits = summary.ReadString("dump", "1", "");
    EXPECT_EQ(std::count(fits.begin(), fits.end(), '@'), 4) << fits;
  }
  {
    Program p;
    EXPECT_EQ(p.Run({p.dir / "missing.grb", "-q", "-d", "all", "-text", "-ini"}), 7);
    EXPECT_EQ(p.window.label6, "7, could not open file: " + (p.dir / "missing.grb"));
    EXPECT_EQ(p.window.layouts, (std::vector<bool>{true, false}));
    EXPECT_TRUE(p.run.quietRun);
    EXPECT_EQ(p.ErrorsAfterHeader(), "7, could not open file: " + (p.dir / "missing.grb"));
  }
  {
    Program p;
    EXPECT_EQ(p.Run({"-text"}), 8);
    EXPECT_EQ(p.window.label6, "8, no GRIB file to process");
  }
  {
    Program p;
    EXPECT_EQ(p.Run({"-i", "x.grb"}), 1);
    EXPECT_EQ(p.window.label6, "1, -i <stdin> option not implemented in this verion.");
  }
  {
    Program p;
    EXPECT_EQ(p.Run({"-q", "--v"}), 0);
    EXPECT_EQ(p.window.label6, "teglar: v1.8.0.12g (8-06)");
    EXPECT_EQ(p.window.memo.size(), 4u);
    EXPECT_FALSE(p.run.compact);
  }
  {
    Program p;  // the error file cannot be created
    p.run.programDir = p.dir / "no/such/";
    EXPECT_EQ(p.Run({Data("wind.grb"), "-q"}), 1);
    EXPECT_EQ(p.window.label6, "Cannot open error file : " + (p.dir / "no/such/error.txt") + "\n");
  }
  {
    Program p;  // the summary cannot be written: a folder holds its name
    TempDir work;
    std::filesystem::create_directory(p.dir / "z.INI");
    EXPECT_EQ(p.Run({Data("wind.grb"), "-q", "-d", "all", "-text", "-ini", "-o", work / "z.dat"}), 8);
    const std::string words = "could not write " + (p.dir / "z.INI") + ": no access (a folder has its name)";
    EXPECT_EQ(p.window.label6, "8, " + words);
    EXPECT_NE(p.Errors().find(words + "\r\n"), std::string::npos);
  }
  {
    Program p;  // texts with % signs are data
    TempDir work;
    EXPECT_EQ(p.Run({work / "%s%n%d.grb"}), 7);
    EXPECT_EQ(p.window.label6, "7, could not open file: " + (work / "%s%n%d.grb"));
  }
}

TEST(AeolyxRun, CommaLocaleChangesNothing) {
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE")) GTEST_SKIP() << "no comma locale";
  Program p;
  EXPECT_EQ(p.Run({Data("wind.grb"), "-q", "-d", "all", "-text", "-ini", "-o", p.dir / "ZORVANT_grib.dat"}), 0);
  std::setlocale(LC_ALL, "C");
  ExpectReference(ReadFile(p.dir / "ZORVANT_grib.INI"), "wind.summary.ref");
  ExpectReference(ReadFile(p.dir / "ZORVANT_grib.dat"), "wind.text.ref");
}

namespace {
// Starts the program as Zorvant does (offscreen, in a working folder, told
// the program folder) and waits up to limitMs; -1 when it was still running
// (it is then ended).
// With fileSizeLimit the program runs under that limit (ulimit -f) with the
// default action of SIGXFSZ, as a shell starts it; -3 when a signal ended it.
// With stderrFile the program's standard error goes to that file.
int StartAndWait(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd, int limitMs,
                 const std::string& programDir, rlim_t fileSizeLimit = 0, const std::string& stderrFile = "") {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    if (s.rfind("ZORVANT_PROGRAM_DIR=", 0) == 0 || s.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
    env.push_back(s);
  }
  env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back("ZORVANT_PROGRAM_DIR=" + programDir);
  std::vector<char*> envp, argv;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> all{exe};
  all.insert(all.end(), args.begin(), args.end());
  for (auto& s : all) argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string old = std::filesystem::current_path();
  std::filesystem::current_path(cwd);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  auto* const previous = std::signal(SIGXFSZ, SIG_IGN);
  if (fileSizeLimit > 0) {
    rlimit l = before;
    l.rlim_cur = fileSizeLimit;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  if (!stderrFile.empty())
    posix_spawn_file_actions_addopen(&files, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, exe.c_str(), &files, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  posix_spawnattr_destroy(&attr);
  std::filesystem::current_path(old);
  if (rc != 0) return -2;
  for (int waited = 0; waited < limitMs; waited += 50) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}
// 20 constant 4096 x 4096 records (no packed values): a file of 1680 bytes
// standing for 20 * 2^24 values.
std::string ConstantBomb() {
  std::string rec = ReadFile(Data("constant.grb"));
  const size_t gds = 8 + 28;
  rec[gds + 6] = rec[gds + 8] = 0x10;  // nx, ny 4096
  rec[gds + 7] = rec[gds + 9] = 0;
  std::string file;
  for (int step = 0; step < 20; ++step) {
    rec[8 + 18] = static_cast<char>(step);
    file += rec;
  }
  return file;
}

TEST(AeolyxRun, TheValuesOfAFileAreBoundedAndARefusedDumpIsTakenBack) {
  TempDir work;
  WriteFile(work / "bomb.grb", ConstantBomb());
  for (const char* form : {"-text", "-bin", "-ieee"}) {
    Program p;
    const std::string dump = work / "ZORVANT_grib.dat";
    EXPECT_EQ(p.Run({work / "bomb.grb", "-q", "-d", "all", form, "-ini", "-o", dump}), 8) << form;
    EXPECT_EQ(p.window.label6, "8, too many values in the file") << form;
    EXPECT_NE(p.Errors().find("too many values in the file\r\n"), std::string::npos) << form;
    EXPECT_FALSE(std::filesystem::exists(dump)) << form;
    EXPECT_FALSE(std::filesystem::exists(p.dir / "ZORVANT_grib.INI")) << form;
  }
  // Appended to an earlier dump: the earlier part stays, the rest goes.
  Program p;
  WriteFile(work / "old.dat", "earlier dump\r\n");
  EXPECT_EQ(p.Run({work / "bomb.grb", "-q", "-d", "all", "-bin", "-append", "-o", work / "old.dat"}), 8);
  EXPECT_EQ(ReadFile(work / "old.dat"), "earlier dump\r\n");
  // The inventory writes no values and is not bounded.
  Program inventory;
  EXPECT_EQ(inventory.Run({work / "bomb.grb", "-q"}), 0);
}

// The "dump" section names each dump record's key, grid and level: records
// that share a key (levels the key does not tell apart), other grids and the
// level of each record are known to the reader.
TEST(AeolyxRun, SummaryNamesEachRecordsKeyGridAndLevel) {
  const struct {
    const char* file;
    const char* dump;
  } cases[] = {
      {"uv_levels.grib",
       "[dump]\r\n1=1@0@0@100@1000\r\n2=2@0@0@100@1000\r\n3=2@0@0@100@700\r\n4=3@0@0@100@1000\r\n5=4@0@0@100@"
       "1000\r\n"},
      {"uv_lambert.grib", "[dump]\r\n1=1@3@0@105@10\r\n2=2@3@0@105@10\r\n"},
      {"uv_polar.grib", "[dump]\r\n1=1@5@0@105@10\r\n2=2@5@0@105@10\r\n"},
      {"uv_rotated.grib", "[dump]\r\n1=1@10@0@105@10\r\n2=2@10@0@105@10\r\n"},
  };
  for (const auto& c : cases) {
    Program p;
    TempDir work;
    EXPECT_EQ(p.Run({Data(c.file), "-q", "-d", "all", "-text", "-ini", "-o", work / "x.dat"}), 0) << c.file;
    const std::string ini = ReadFile(p.dir / "x.INI");
    const size_t at = ini.find("[dump]");
    ASSERT_NE(at, std::string::npos) << c.file;
    EXPECT_EQ(ini.substr(at), c.dump) << c.file;
  }
}

// Each record counts, however few values it holds: one more than the bound
// is refused before it is handled, with no summary and no dump.
TEST(AeolyxRun, TheRecordsOfAFileAreBounded) {
  ASSERT_EQ(grib::MaxFileRecords, 65536);
  const std::string rec = ReadFile(Data("constant.grb"));
  ASSERT_FALSE(rec.empty());
  TempDir work;
  std::string file;
  file.reserve(rec.size() * (grib::MaxFileRecords + 1));
  for (int64_t i = 0; i < grib::MaxFileRecords; ++i) file += rec;
  WriteFile(work / "full.grb", file);
  WriteFile(work / "over.grb", file + rec);
  {
    Program p;
    EXPECT_EQ(p.Run({work / "full.grb", "-q", "-d", "all", "-text", "-ini", "-o", work / "full.dat"}), 0);
    EXPECT_NE(ReadFile(p.dir / "full.INI").find("nrec=65536\r\n"), std::string::npos);
  }
  Program p;
  EXPECT_EQ(p.Run({work / "over.grb", "-q", "-d", "all", "-text", "-ini", "-o", work / "over.dat"}), 8);
  EXPECT_EQ(p.window.label6, "8, too many records in the file");
  EXPECT_NE(p.Errors().find("too many records in the file\r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(work / "over.dat"));
  EXPECT_FALSE(std::filesystem::exists(p.dir / "over.INI"));
}

}  // namespace

TEST(AeolyxProcess, StartedAsZorvantStartsIt) {
  if (!std::filesystem::exists(AEOLYX_BINARY)) GTEST_SKIP() << "aeolyx not built";
  TempDir program, work;
  std::filesystem::copy_file(AEOLYX_BINARY, program / "aeolyx");
  std::filesystem::copy_file(Data("wind.grb"), work / "grib.grb");
  const std::vector<std::string> args{"grib.grb", "-q", "-d", "all", "-text", "-ini", "-o", "ZORVANT_grib.dat"};
  EXPECT_EQ(StartAndWait(program / "aeolyx", args, work.path, 60000, program.path), 0);
  ExpectReference(ReadFile(work / "ZORVANT_grib.dat"), "wind.text.ref");
  ExpectReference(ReadFile(program / "ZORVANT_grib.INI"), "wind.summary.ref");
  const std::string err = ReadFile(program / "error.txt");
  ASSERT_GE(err.size(), 12u);
  EXPECT_EQ(err.substr(err.size() - 12), "0, no errors");

  // The summary keys agree with what ecCodes says of the file.
  const std::string keys = ReadFile(Data("wind.keys.txt"));
  EXPECT_NE(keys.find("20240601 1200 6 34 4 3 52000 2000 50000 5000"), std::string::npos);
  EXPECT_NE(ReadFile(program / "ZORVANT_grib.INI")
                .find("4=6hr fcst:@4@3@52.000000@50.000000@2.000000@5.000000@2024060112@v wind [m/s]"),
            std::string::npos);

  std::filesystem::remove(work / "grib.grb");
  EXPECT_EQ(StartAndWait(program / "aeolyx", args, work.path, 60000, program.path), 7);
  // Without "-q" a failed run stays open for its user.
  EXPECT_EQ(StartAndWait(program / "aeolyx", {"grib.grb", "-d", "all"}, work.path, 3000, program.path), -1);
}

// Run by hand, the converter takes its folder under Zorvant's rule: the same
// table of cases runs against Zorvant's copy of the rule.
TEST(AeolyxRun, ProgramFolderFollowsZorvantsRule) {
  folderrule::ExpectRule({[] { return DefaultProgramFolder(); },
                          [](const std::string& dir, std::string& reason) {
                            std::string error;
                            const std::string taken = TakeProgramFolder(error, dir);
                            reason = folderrule::ReasonOf(error);
                            return taken;
                          }});
}

// A link in the place of an output file is never written through: not the
// error file, not the dump, not the summary nor its temporary file; and a
// refused program folder gets nothing at all.
TEST(AeolyxRun, NothingIsWrittenThroughALinkOrIntoARefusedFolder) {
  TempDir other, work;
  const std::string victim = other / "precious";
  const std::string pid = std::to_string(::getpid());
  const struct {
    const char* name;
    const char* link;  // in the program folder, or in work for the dump
    bool inWork;
    int32_t result;
  } cases[] = {
      {"the error file", "error.txt", false, 1},
      {"the dump", "x.dat", true, 8},
      {"the summary", "x.INI", false, 0},
      {"the summary's temporary file", "x.INI.tmp", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(victim, "keep");
    Program p;
    std::string link = (c.inWork ? work : p.dir) / c.link;
    if (std::string(c.link) == "x.INI.tmp") link += pid;  // the name the old save used
    std::filesystem::remove(work / "x.dat");
    std::filesystem::create_symlink(victim, link);
    EXPECT_EQ(p.Run({Data("wind.grb"), "-q", "-d", "all", "-text", "-ini", "-o", work / "x.dat"}), c.result)
        << p.window.label6;
    EXPECT_EQ(ReadFile(victim), "keep");
    if (c.result == 0) {
      EXPECT_EQ(ReadFile(p.dir / "x.INI").find("keep"), std::string::npos);
    }
    std::filesystem::remove(link);
  }
  // A refused folder: the window says why; nothing is opened there.
  std::filesystem::remove(work / "x.dat");
  Program p;
  p.run.folderError = "Cannot use the program folder : " + p.dir.path + "/\nother users can write to it";
  EXPECT_EQ(p.Run({Data("wind.grb"), "-q", "-d", "all", "-text", "-ini", "-o", work / "x.dat"}), 1);
  EXPECT_EQ(p.window.label6, "Cannot open error file : " + (p.dir / "error.txt") + "\n" + p.run.folderError + "\n");
  EXPECT_TRUE(std::filesystem::is_empty(p.dir.path));
  EXPECT_FALSE(std::filesystem::exists(work / "x.dat"));
}

// Run by hand as a service runs it (no HOME), with a program folder another
// user can write and a link planted where the error file goes: the file the
// link names is not touched, and nothing is made in that folder.
TEST(AeolyxProcess, RunByHandWritesNothingIntoAFolderOthersControl) {
  if (!std::filesystem::exists(AEOLYX_BINARY)) GTEST_SKIP() << "aeolyx not built";
  TempDir program, other, work;
  WriteFile(other / "precious", "keep");
  const std::string shared = program / ".local/share/zorvant";
  std::filesystem::create_directories(shared);
  for (const std::string& d : {program / ".local", program / ".local/share", shared})
    ASSERT_EQ(::chmod(d.c_str(), 0777), 0);
  std::filesystem::create_symlink(other / "precious", shared + "/error.txt");
  std::filesystem::create_symlink(other / "precious", shared + "/ZORVANT_grib.INI");
  std::filesystem::copy_file(Data("wind.grb"), work / "grib.grb");
  EnvValue home("HOME", nullptr);
  const std::vector<std::string> args{"grib.grb", "-q", "-d", "all", "-text", "-ini", "-o", "ZORVANT_grib.dat"};
  EXPECT_EQ(StartAndWait(AEOLYX_BINARY, args, work.path, 30000, shared), 1);
  EXPECT_EQ(ReadFile(other / "precious"), "keep");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(shared)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ZORVANT_grib.INI", "error.txt"}));
  EXPECT_FALSE(std::filesystem::exists(work / "ZORVANT_grib.dat"));
}

// Under a file-size limit the dump's write fails and the run says so; the
// program is not ended by the limit, and no summary of a failed run is written.
TEST(AeolyxProcess, AFileSizeLimitIsAFailedWrite) {
  if (!std::filesystem::exists(AEOLYX_BINARY)) GTEST_SKIP() << "aeolyx not built";
  TempDir program, work;
  ::chmod(program.path.c_str(), 0700);
  std::filesystem::copy_file(Data("wind.grb"), work / "grib.grb");
  const std::vector<std::string> args{"grib.grb", "-q", "-d", "all", "-text", "-ini", "-o", "ZORVANT_grib.dat"};
  EXPECT_EQ(StartAndWait(AEOLYX_BINARY, args, work.path, 30000, program.path, 200), 8);
  const std::string errors = ReadFile(program / "error.txt");
  EXPECT_NE(errors.find("error writing ZORVANT_grib.dat: the file-size limit is reached\r\n"), std::string::npos)
      << errors;
  EXPECT_FALSE(std::filesystem::exists(program / "ZORVANT_grib.INI"));
}

// A quiet run whose error file cannot be written ends at once, its window
// never seen: the words and the reason are on standard error.
TEST(AeolyxProcess, AQuietRunThatCannotWriteItsErrorFileSaysSoOnStandardError) {
  if (!std::filesystem::exists(AEOLYX_BINARY)) GTEST_SKIP() << "aeolyx not built";
  TempDir program, work;
  std::filesystem::copy_file(Data("wind.grb"), work / "grib.grb");
  const std::vector<std::string> args{"grib.grb", "-q", "-d", "all", "-text", "-ini", "-o", "ZORVANT_grib.dat"};
  // A folder others can write is refused; a folder in the error file's place
  // cannot be opened (for root too).
  ASSERT_EQ(::chmod(program.path.c_str(), 0777), 0);
  EXPECT_EQ(StartAndWait(AEOLYX_BINARY, args, work.path, 30000, program.path, 0, work / "stderr.txt"), 1);
  std::string err = ReadFile(work / "stderr.txt");
  EXPECT_NE(err.find("Cannot open error file : "), std::string::npos) << err;
  EXPECT_NE(err.find("other users can write"), std::string::npos) << err;

  ASSERT_EQ(::chmod(program.path.c_str(), 0700), 0);
  std::filesystem::create_directory(program / "error.txt");
  EXPECT_EQ(StartAndWait(AEOLYX_BINARY, args, work.path, 30000, program.path, 0, work / "stderr.txt"), 1);
  err = ReadFile(work / "stderr.txt");
  EXPECT_NE(err.find("Cannot open error file : " + std::filesystem::canonical(program.path).string() +
                     "/error.txt\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find(std::strerror(EISDIR)), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(work / "ZORVANT_grib.dat"));
}

// A run that fails leaves no part of a new dump, nor its temporary file; a
// dump of an earlier run stays as it was. An appended dump is kept.
TEST(AeolyxRun, AFailedRunLeavesNoPartialDump) {
  const std::string whole = ReadFile(Data("wind.grb"));
  TempDir work;
  // Three whole records and a cut fourth.
  const std::string cut = work / "cut.grb";
  WriteFile(cut, whole.substr(0, whole.size() - 20));
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "over an earlier dump" : "no earlier dump");
    std::filesystem::remove(work / "cut.dat");
    if (earlier) WriteFile(work / "cut.dat", "earlier dump");
    Program p;
    EXPECT_EQ(p.Run({cut, "-q", "-d", "all", "-text", "-o", work / "cut.dat"}), 8) << p.window.label6;
    EXPECT_EQ(ReadFile(work / "cut.dat"), earlier ? "earlier dump" : "");
    EXPECT_EQ(std::filesystem::exists(work / "cut.dat"), earlier);
    for (const auto& e : std::filesystem::directory_iterator(work.path))
      EXPECT_EQ(e.path().filename().string().rfind("cut.dat.", 0), std::string::npos) << e.path();
  }
  // A whole run replaces it; an appended run keeps what it wrote.
  Program ok;
  EXPECT_EQ(ok.Run({Data("wind.grb"), "-q", "-d", "all", "-text", "-o", work / "cut.dat"}), 0);
  const std::string dump = ReadFile(work / "cut.dat");
  EXPECT_NE(dump, "earlier dump");
  Program appended;
  EXPECT_EQ(appended.Run({cut, "-q", "-d", "all", "-text", "-append", "-o", work / "cut.dat"}), 8);
  EXPECT_GT(ReadFile(work / "cut.dat").size(), dump.size());
}

// A 20 MB transfer from the loopback server: the download routine with the
// Qt event loop running (a 100 ms timer ticking) beside the curl program on
// the same URL.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>

#include "HttpServer.h"
#include "core/EventWait.h"
#include "core/Filelib.h"
#include "core/TextFile.h"
#include "ui/QtServices.h"

// Serves one generated file from a temporary folder and times two clients fetching it, one inside
// this process and one started as a program for each transfer. Both benchmarks share the Fixture
// that Served() builds on first use. main creates the QCoreApplication before running them,
// because the timer and event loop depend on it. The curl process gets this process's environment
// through environ.
extern char** environ;

namespace {

// 20 shifted left by 20 bits is 20,971,520 bytes, the size used for both the file and the reported
// throughput.
constexpr size_t kBytes = 20u << 20;

struct Fixture {
  std::string folder;
  std::unique_ptr<HttpServer> server;
  Fixture() {
    // In memory where there is such a folder: the transfer is measured, not
    // the disk (the routine syncs its file, the curl program does not).
    std::string tmpl = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/zorvant-bench-dl-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs the writable buffer of tmpl; folder then
    // takes its own copy of the name.
    folder = ::mkdtemp(tmpl.data());
    std::string body(kBytes, '\0');
    // 251 is prime, so the bytes run through all values from 0 to 250 before repeating: index 1
    // gives 31, index 9 gives 279 % 251 = 28.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 31 % 251);
    tf::SaveFileAtomic(folder + "/big.bin", body);
    server = std::make_unique<HttpServer>(folder);
  }
  ~Fixture() {
    // The server goes before the files it serves, and the files before the folder, since rmdir
    // removes only an empty folder.
    server.reset();
    ::unlink((folder + "/big.bin").c_str());
    ::unlink((folder + "/out.bin").c_str());
    ::rmdir(folder.c_str());
  }
};

Fixture& Served() {
  static Fixture f;
  return f;
}

void BM_DownloadUrlToFile(benchmark::State& state) {
  Fixture& f = Served();
  if (!f.server->started()) {
    state.SkipWithError("no loopback server");
    return;
  }
  QtEventWait wait;
  ewait::EventWait* previous = ewait::Install(&wait);
  int ticks = 0;
  QTimer timer;
  timer.setInterval(100);
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start();
  const std::string url = f.server->Url("big.bin"), out = f.folder + "/out.bin";
  for (auto _ : state) {
    if (!DownloadUrlToFile(url, out)) state.SkipWithError("download failed");
  }
  timer.stop();
  // Puts the earlier wait object back before the local one is destroyed; otherwise a pointer to a
  // dead stack object would stay installed.
  ewait::Install(previous);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  state.counters["ticks"] = ticks;
}
BENCHMARK(BM_DownloadUrlToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlProgram(benchmark::State& state) {
  Fixture& f = Served();
  if (!f.server->started()) {
    state.SkipWithError("no loopback server");
    return;
  }
  std::string url = f.server->Url("big.bin"), out = f.folder + "/out.bin";
  std::string curl = "curl", silent = "-s", fail = "-f", o = "-o";
  // argv takes non-const char pointers, so each word is a named string that must outlive the loop;
  // the null pointer ends the list.
  char* argv[] = {curl.data(), silent.data(), fail.data(), o.data(), out.data(), url.data(), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    // A transfer counts only if curl started, was waited for and exited with 0. Its -f option
    // turns an HTTP error status into a failing exit code.
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv, environ) != 0 || ::waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_CurlProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

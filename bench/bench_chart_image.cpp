// Loading a large chart picture: the time of an 8000 x 6000 JPEG, and the
// growth of a fresh process's resident size by one load against the size of
// the decoded picture (one picture at the peak, not two).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "charts/ChartImage.h"
#include "core/Filelib.h"

namespace {

constexpr int kWidth = 8000, kHeight = 6000;

const std::string& LargeJpeg() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "zorvant_bench_chart.jpg").string();
    Bitmap b;
    b.SetSize(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* px = &b.Rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
        px[0] = static_cast<uint8_t>(x / 32);
        px[1] = static_cast<uint8_t>(y / 24);
        px[2] = static_cast<uint8_t>((x + y) / 56);
      }
    SaveJpegBitmap(b, "", p, 85);
    return p;
  }();
  return path;
}

long MaxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The peak resident growth of one load in a child process, in MB.
double ChildPeakGrowthMb(const std::string& path) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    const long before = MaxRssKb();
    const Picture image = ReadPicture(path);
    const double growth = image.Ok() ? (MaxRssKb() - before) / 1024.0 : -1;
    (void)!write(pipeFds[1], &growth, sizeof growth);
    _exit(0);
  }
  double growth = -1;
  (void)!read(pipeFds[0], &growth, sizeof growth);
  close(pipeFds[0]);
  close(pipeFds[1]);
  waitpid(child, nullptr, 0);
  return growth;
}

void BM_LoadLargeJpeg(benchmark::State& state) {
  const std::string& path = LargeJpeg();
  for (auto _ : state) {
    Picture image = ReadPicture(path);
    benchmark::DoNotOptimize(image.Image.constBits());
  }
  state.counters["picture_MB"] = kWidth * static_cast<double>(kHeight) * 3 / (1024.0 * 1024.0);
  state.counters["peak_growth_MB"] = ChildPeakGrowthMb(path);
}
BENCHMARK(BM_LoadLargeJpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

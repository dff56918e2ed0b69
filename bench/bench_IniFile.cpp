// Reading one section of many keys: the keys in file order, then every
// value, as the forecast store and the server list read theirs.
#include <benchmark/benchmark.h>

#include <string>

#include "core/IniFile.h"

namespace {

// Times IniFile on generated text of growing size. SectionText makes one large section; the two
// section benchmarks load it once, untimed, and time only the reading, while the load benchmark
// times the parsing itself. The catalogue benchmark spreads its lookups over many small sections
// instead. Each benchmark passes its size to SetComplexityN, from which Complexity() fits the
// growth curve.
std::string SectionText(int64_t keys) {
  std::string text = "[other]\r\na=1\r\n[big]\r\n";
  for (int64_t k = 1; k <= keys; ++k) text += "Key" + std::to_string(k) + "=value " + std::to_string(k) + "\r\n";
  // The last line repeats the first key in another case, so the big section has one line more than
  // asked: for keys = 2 it holds Key1, Key2 and KEY1.
  return text + "KEY1=second occurrence\r\n";
}

void BM_ReadSection(benchmark::State& state) {
  IniFile ini;
  ini.LoadFromText(SectionText(state.range(0)));
  for (auto _ : state) {
    const auto keys = ini.ReadSection("big");
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetComplexityN(state.range(0));
}
// Range adds the powers of the multiplier between its ends, so the sizes are 12500, 16384, 32768,
// 65536 and 100000.
BENCHMARK(BM_ReadSection)->RangeMultiplier(2)->Range(12500, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ReadSectionValues(benchmark::State& state) {
  IniFile ini;
  ini.LoadFromText(SectionText(state.range(0)));
  for (auto _ : state) {
    const auto values = ini.ReadSectionValues("big");
    benchmark::DoNotOptimize(values.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadSectionValues)->RangeMultiplier(2)->Range(12500, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_LoadText(benchmark::State& state) {
  const std::string text = SectionText(state.range(0));
  for (auto _ : state) {
    // A new object in each pass makes every load start from an empty store; the text is built
    // once, outside the timing.
    IniFile ini;
    ini.LoadFromText(text);
    benchmark::DoNotOptimize(&ini);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadText)->RangeMultiplier(2)->Range(12500, 100000)->Unit(benchmark::kMillisecond)->Complexity();

// A chart catalogue: one section per chart, six lookups each, as the map-set
// window reads it.
void BM_CatalogueLookups(benchmark::State& state) {
  std::string text;
  for (int64_t c = 1; c <= state.range(0); ++c)
    text += "[chart" + std::to_string(c) + "]\r\nMapName=chart" + std::to_string(c) +
            ".jpg\r\nChartLabel=L\r\nPublicationYear=2020\r\nRevisionDate=2021\r\nDescription=D\r\n"
            "MapSet=Default\r\nCalibration=1\r\n\r\n";
  IniFile ini;
  ini.LoadFromText(text);
  const char* keys[] = {"MapName", "ChartLabel", "PublicationYear", "RevisionDate", "Description", "MapSet"};
  for (auto _ : state) {
    // The summed lengths give every lookup a used result. With all six keys found, chart1 adds 10
    // + 1 + 4 + 4 + 1 + 7 = 27.
    size_t total = 0;
    for (const std::string& section : ini.ReadSections())
      for (const char* k : keys) total += ini.ReadString(section, k, "").size();
    benchmark::DoNotOptimize(total);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CatalogueLookups)->RangeMultiplier(4)->Range(1000, 4000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

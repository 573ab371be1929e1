// Speed of the catalog reader: one line, a whole catalog's bytes, and a catalog file read from disk.
// The catalogs are made here, deterministically, in the shape of bench/generate_catalog.py's lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "catalog/catalog_line.h"
#include "catalog/title_store.h"

namespace {

// About 250 bytes, Windows-1252 ("\xF1" is ñ, "\xE1" á), the field layout of a real disc's lines.
std::string MakeLine(std::mt19937& rng, int number) {
  static const char* const kNouns[] = {"Editor", "Agenda", "Visor", "Compresor", "Gestor", "Juego", "Cat\xE1logo"};
  static const char* const kNames[] = {"Meseta", "Lince", "Gaviota", "\321and\372", "Tejo", "Ardilla", "Duero"};
  static const char* const kCodes[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "45", "46", ""};
  static const char* const kTopics[] = {"[22] UTILIDADES", "[12] GRAFICOS", "[11] ENTRETENIMIENTO, JUEGO, ARCADE",
                                        "[15] INTERNET, INTRANET", "[18] PROGRAMACION, LIBRER\315A"};
  auto pick = [&rng](const auto& options) { return options[rng() % std::size(options)]; };
  std::uint32_t zipped = 20000 + static_cast<std::uint32_t>(rng() % 4000000);
  std::string line = std::to_string(number) + ";\"FILE" + std::to_string(number % 10000) + ".ZIP\";\"" + pick(kNouns) +
                     " de archivos " + pick(kNames) + "\";\"" + std::to_string(rng() % 10) + "." +
                     std::to_string(rng() % 100) + "\";\"Incluye manual\";\"18/04/1998\";\"" + pick(kCodes) +
                     "\";\"Programa sencillo y r\xE1pido para el uso diario. Incluye ayuda en castellano y "
                     "ejemplos.\";\"Shareware\";1;\"\\UTIL\\WIN95\";\"Soft Meseta\";12;" +
                     std::to_string(zipped * 2) + ";" + std::to_string(zipped) + ";\"" + pick(kTopics) + "\"";
  return line;
}

std::vector<std::string> MakeLines(int count) {
  std::mt19937 rng(1998);
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(count));
  for (int i = 1; i <= count; ++i) lines.push_back(MakeLine(rng, i));
  return lines;
}

std::string MakeCatalog(int count) {
  std::string bytes;
  for (const std::string& line : MakeLines(count)) bytes += line + "\r\n";
  return bytes;
}

void BM_ParseCatalogLine(benchmark::State& state) {
  const std::vector<std::string> lines = MakeLines(4096);
  std::size_t bytes = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& line = lines[i++ & 4095];
    benchmark::DoNotOptimize(qob::ParseCatalogLine(line));
    bytes += line.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ParseCatalogLine);

void BM_CountCatalogLines(benchmark::State& state) {
  const std::string bytes = MakeCatalog(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(qob::CountCatalogLines(bytes));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_CountCatalogLines)->Arg(100000)->Unit(benchmark::kMillisecond);

// The store takes the buffer over, so every round gets a fresh copy, made outside the timing.
void BM_LoadFromBytes(benchmark::State& state) {
  const std::string bytes = MakeCatalog(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto buffer = std::make_unique_for_overwrite<char[]>(bytes.size());
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    qob::TitleStore store;
    state.ResumeTiming();
    store.LoadFromBytes(std::move(buffer), bytes.size());
    benchmark::DoNotOptimize(store.RecordCount());
    state.PauseTiming();
    store.Clear();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadFromBytes)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The whole load from a file in the page cache: open, one read, split, parse.
void BM_LoadCatalogFile(benchmark::State& state) {
  const std::string bytes = MakeCatalog(static_cast<int>(state.range(0)));
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qob_bench_" + std::to_string(state.range(0)) + ".txt");
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  for (auto _ : state) {
    qob::TitleStore store;
    if (qob::LoadCatalogFile(store, file)) {
      state.SkipWithError("catalog file could not be read");
      break;
    }
    benchmark::DoNotOptimize(store.RecordCount());
  }
  std::filesystem::remove(file);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadCatalogFile)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

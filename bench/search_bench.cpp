// Speed of the text searches over a large catalog: the case-insensitive search against the one that forgives
// accents, the pass over the records alone (no list, no sort, no output). The catalog is the file that
// generate_catalog.py writes for compare.sh (bench/data/catalog_1000000.txt, or QOB_BENCH_CATALOG).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "catalog/title_store.h"
#include "selection/search.h"
#include "selection/system_filter.h"
#include "text/windows1252.h"

namespace {

const qob::TitleStore* Catalog() {
  static qob::TitleStore store;
  static bool loaded = [] {
    const char* named = std::getenv("QOB_BENCH_CATALOG");
    std::filesystem::path file =
        named != nullptr ? named : std::filesystem::path(QOB_SOURCE_DIR) / "bench/data/catalog_1000000.txt";
    return !qob::LoadCatalogFile(store, file).has_value();
  }();
  return loaded ? &store : nullptr;
}

// The words: "juego" (a consonant first, as in most searches), "musica" typed without its accent, "uso" (every
// letter has accented forms, so the forgiving search tests every place through its table).
const char* const kWords[] = {"juego", "musica", "uso"};

template <typename Search>
void Run(benchmark::State& state, Search search) {
  const qob::TitleStore* store = Catalog();
  if (store == nullptr) {
    state.SkipWithError("no catalog: run bench/compare.sh once or set QOB_BENCH_CATALOG");
    return;
  }
  const std::string filter = qob::BuildFilterCodes(qob::AllSystemFlags());
  const std::string word = kWords[state.range(0)];
  state.SetLabel(word);
  std::int64_t found = 0;
  for (auto _ : state) {
    found = search(*store, filter, word);
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(store->RecordCount()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SearchByText(benchmark::State& state) {
  Run(state, [](const auto& store, const auto& filter, const auto& word) {
    return static_cast<std::int64_t>(qob::SearchByText(store, filter, word).size());
  });
}

void BM_SearchByTextFoldingAccents(benchmark::State& state) {
  Run(state, [](const auto& store, const auto& filter, const auto& word) {
    return static_cast<std::int64_t>(qob::SearchByTextFoldingAccents(store, filter, word).size());
  });
}

void BM_CountByTextFoldingAccents(benchmark::State& state) {
  Run(state, [](const auto& store, const auto& filter, const auto& word) {
    return qob::CountByTextFoldingAccents(store, filter, word);
  });
}

BENCHMARK(BM_SearchByText)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchByTextFoldingAccents)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountByTextFoldingAccents)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

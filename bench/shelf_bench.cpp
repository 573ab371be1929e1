// Speed of a shelf search inside the program, without printing: the whole answer, and the first page the start
// window asks for (it stops the search after 1,000 records). The shelf is the one shelf_compare.sh makes
// (bench/data/shelf_1000x2000.sqlite, or QOB_BENCH_SHELF).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "selection/system_filter.h"
#include "shelf/shelf.h"

namespace {

qob::Shelf* TheShelf() {
  static std::unique_ptr<qob::Shelf> shelf = [] {
    const char* named = std::getenv("QOB_BENCH_SHELF");
    const std::filesystem::path file =
        named != nullptr ? named : std::filesystem::path(QOB_SOURCE_DIR) / "bench/data/shelf_1000x2000.sqlite";
    if (!std::filesystem::exists(file)) return std::unique_ptr<qob::Shelf>();
    qob::Result<std::unique_ptr<qob::Shelf>> opened = qob::Shelf::Open(file);
    return opened ? std::move(*opened) : std::unique_ptr<qob::Shelf>();
  }();
  return shelf.get();
}

// A common word (94,322 titles of 2,000,000), a rare one (18), a common trigram alone (ica, 125,774), and a text
// no title holds (ego jue).
const char* const kWords[] = {"juego", "zarzuela", "ica", "ego jue"};

void Run(benchmark::State& state, std::size_t most) {
  qob::Shelf* shelf = TheShelf();
  if (shelf == nullptr) {
    state.SkipWithError("no shelf: run bench/shelf_compare.sh once or set QOB_BENCH_SHELF");
    return;
  }
  const qob::ShelfQuery query{qob::ShelfSearchKind::kText, qob::BuildFilterCodes(qob::AllSystemFlags()),
                              kWords[state.range(0)]};
  std::size_t found = 0;
  for (auto _ : state) {
    qob::Result<std::size_t> handed = shelf->Search(query, [most](const qob::ShelfHitView& hit) mutable {
      benchmark::DoNotOptimize(hit.entry_text.data());
      return --most > 0;
    });
    found = handed ? *handed : 0;
  }
  state.SetLabel(std::string(kWords[state.range(0)]) + ": " + std::to_string(found) + " titles");
}

void BM_ShelfWholeAnswer(benchmark::State& state) {
  Run(state, static_cast<std::size_t>(-1));
}
void BM_ShelfFirstPage(benchmark::State& state) {
  Run(state, 1001);
}

BENCHMARK(BM_ShelfWholeAnswer)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShelfFirstPage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

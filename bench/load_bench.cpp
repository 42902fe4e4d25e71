// Desks side by side: 1, 2, 4 and 8 processes run full host sessions (an initialisation, every
// host entry point, the shutdown) on one catalogue at the same moment, the reference catalogue
// of the reliability tests. Each iteration forks the processes, each runs kSessions sessions,
// and waits for them all; the time is the wall-clock time of the whole. Counters: sessions
// and calls (the answers of a session) per second over all processes, the pauses an open
// made waiting for another process's lock, per session, and the sessions whose answers were
// not the single process's (0 unless something is wrong).
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "engine/file.h"
#include "host_session.h"
#include "reference_catalogue.h"
#include "velk600.h"

namespace {

using velk::reliability::build_reference_catalogue;
using velk::reliability::reset_library_state;
using velk::reliability::run_host_session;

constexpr int kSessions = 20;  // per process and iteration

// The reference catalogue as the current directory, and the answers of a single process.
class Catalogue {
 public:
  Catalogue() : cwd_(build_reference_catalogue(cat_)) {
    VDBINITVELKDB(0);
    baseline_ = run_host_session();  // also makes the host buffers the children inherit
    VDBDEINITVELKDB();
    reset_library_state();
    calls_ = static_cast<uint64_t>(std::count(baseline_.begin(), baseline_.end(), '\n'));
  }
  const std::string& baseline() const { return baseline_; }
  uint64_t calls() const { return calls_; }

 private:
  velk::testing::CatalogueFixture cat_;
  velk::testing::ScopedCwd cwd_;
  std::string baseline_;
  uint64_t calls_ = 0;
};

Catalogue& catalogue() {
  static Catalogue the_catalogue;
  return the_catalogue;
}

// What the processes add up, in memory shared with them.
struct Totals {
  std::atomic<uint64_t> sessions{0};
  std::atomic<uint64_t> differing{0};
  std::atomic<uint64_t> pauses{0};
};

void BM_HostSessionsSideBySide(benchmark::State& state) {
  const Catalogue& cat = catalogue();
  const int processes = static_cast<int>(state.range(0));
  void* memory =
      mmap(nullptr, sizeof(Totals), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    state.SkipWithError("no shared memory");
    return;
  }
  auto* totals = new (memory) Totals();
  for (auto _ : state) {
    std::vector<pid_t> children;
    for (int i = 0; i < processes; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        const uint64_t pauses = velk::engine::lock_waits.load();
        for (int s = 0; s < kSessions; ++s) {
          reset_library_state();
          VDBINITVELKDB(0);
          const bool same = run_host_session() == cat.baseline();
          VDBDEINITVELKDB();
          ++totals->sessions;
          if (!same) ++totals->differing;
        }
        totals->pauses += velk::engine::lock_waits.load() - pauses;
        _exit(0);
      }
      if (pid > 0) children.push_back(pid);
    }
    for (pid_t child : children) waitpid(child, nullptr, 0);
  }
  const auto sessions = static_cast<double>(totals->sessions.load());
  state.SetItemsProcessed(static_cast<int64_t>(totals->sessions.load()));
  state.counters["sessions/s"] = benchmark::Counter(sessions, benchmark::Counter::kIsRate);
  state.counters["calls/s"] =
      benchmark::Counter(sessions * static_cast<double>(cat.calls()), benchmark::Counter::kIsRate);
  state.counters["pauses/session"] =
      sessions > 0 ? static_cast<double>(totals->pauses.load()) / sessions : 0.0;
  state.counters["differing"] = static_cast<double>(totals->differing.load());
  munmap(memory, sizeof(Totals));
}
BENCHMARK(BM_HostSessionsSideBySide)
    ->ArgName("processes")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

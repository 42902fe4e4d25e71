// The suite's benchmarks. For each scale, in order: the load, then every host entry point
// (cold, and warm where the library answers from what it holds), each followed by its floor
// when it opens files. Names: "IGETPEPS/cold/scale:30", "floor/IGETPEPS/cold/scale:30"; at
// scale 30 also "checked-floor/IGETPEPS/cold/scale:30", the floor with an fstat of each file.
//
// A cold call gets another argument every time (model lines in turn, or models spread over
// the catalogue), so that nothing of the previous call can answer it; a warm call repeats the
// same argument.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "suite.h"
#include "velk600.h"

namespace velk::bench {
namespace {

struct EntryPoint {
  std::string name;  // entry point and variant: "IGETPEPS/cold"
  // The number of positions in the argument rotation.
  std::function<std::size_t(const Catalogue&)> positions;
  // One call at a position of the rotation; the number of records it answered (0 for the
  // entry points that answer no count).
  std::function<long(const Catalogue&, std::size_t)> call;
  // Run once before the timed loop (the warm variants load what they then reuse); false when
  // the catalogue offers nothing to run it on.
  std::function<bool(const Catalogue&)> prepare = [](const Catalogue&) { return true; };
  bool opens_files = true;  // registers a floor
  benchmark::TimeUnit unit = benchmark::kMicrosecond;
};

std::size_t one(const Catalogue&) {
  return 1;
}
std::size_t lines(const Catalogue& c) {
  return static_cast<std::size_t>(c.lines);
}
std::size_t sample(const Catalogue& c) {
  return c.sample.size();
}

// Loads the packages of the menu model; false when the catalogue has none with options.
bool load_menu_model(const Catalogue& c) {
  if (c.menu_model.first < 0) return false;
  return IGETPEPS(c.menu_model.first, c.menu_model.second, text_buffer()) > 0;
}

int16_t line_at(std::size_t i) {
  return static_cast<int16_t>(i);
}

std::vector<EntryPoint> entry_points() {
  std::vector<EntryPoint> all;
  all.push_back(
      {"VDBINITVELKDB", one, [](const Catalogue&, std::size_t) { return long{VDBINITVELKDB(0)}; }});
  all.back().unit = benchmark::kMillisecond;
  all.push_back({"IGETMODELLINES", one, [](const Catalogue&, std::size_t) {
                   return long{IGETMODELLINES(text_buffer())};
                 }});
  all.push_back({"VGETDESTCHARGE", lines, [](const Catalogue&, std::size_t i) {
                   double charge = 0;
                   VGETDESTCHARGE(line_at(i), &charge);
                   benchmark::DoNotOptimize(charge);
                   return 0L;
                 }});
  all.back().opens_files = false;
  all.push_back({"IGETMODELS", lines, [](const Catalogue&, std::size_t i) {
                   return long{IGETMODELS(line_at(i), text_buffer())};
                 }});
  all.push_back({"IGETPROFILESTRINGS", one, [](const Catalogue&, std::size_t) {
                   return long{IGETPROFILESTRINGS(text_buffer())};
                 }});
  all.push_back({"IGETPROFILEDATA", lines, [](const Catalogue&, std::size_t i) {
                   return long{IGETPROFILEDATA(line_at(i), text_buffer())};
                 }});
  all.push_back({"IGETSPECS", sample, [](const Catalogue& c, std::size_t i) {
                   return long{IGETSPECS(c.sample[i].first, c.sample[i].second, text_buffer(0),
                                         text_buffer(1))};
                 }});
  all.push_back({"IGETFEATURES", sample, [](const Catalogue& c, std::size_t i) {
                   return long{IGETFEATURES(c.sample[i].first, c.sample[i].second, text_buffer(0),
                                            text_buffer(1))};
                 }});
  all.push_back({"IINITCOLORTABLE", lines, [](const Catalogue&, std::size_t i) {
                   return long{IINITCOLORTABLE(line_at(i))};
                 }});
  auto colour_info = [](int16_t line, int16_t index) {
    int16_t red[70], green[70], blue[70];
    VGETCOLORINFO(line, index, text_buffer(), red, green, blue);
    benchmark::DoNotOptimize(red[0]);
    return 0L;
  };
  all.push_back({"VGETCOLORINFO/new-line", lines,
                 [=](const Catalogue&, std::size_t i) { return colour_info(line_at(i), 0); }});
  all.push_back({"VGETCOLORINFO/same-line", one,
                 [=](const Catalogue&, std::size_t) { return colour_info(0, 0); },
                 [](const Catalogue&) { return IINITCOLORTABLE(0) > 0; }, false});
  all.push_back({"IGETPEPS/cold", sample, [](const Catalogue& c, std::size_t i) {
                   return long{IGETPEPS(c.sample[i].first, c.sample[i].second, text_buffer())};
                 }});
  all.push_back({"IGETPEPS/warm", one,
                 [](const Catalogue& c, std::size_t) {
                   return long{IGETPEPS(c.menu_model.first, c.menu_model.second, text_buffer())};
                 },
                 load_menu_model, false});
  all.push_back({"IGETPEPMAP/cold", sample, [](const Catalogue& c, std::size_t i) {
                   return long{IGETPEPMAP(c.sample[i].first, c.sample[i].second, text_buffer(0),
                                          text_buffer(1))};
                 }});
  all.push_back({"IGETPEPMAP/warm", one,
                 [](const Catalogue& c, std::size_t) {
                   return long{IGETPEPMAP(c.menu_model.first, c.menu_model.second, text_buffer(0),
                                          text_buffer(1))};
                 },
                 load_menu_model, false});
  all.push_back({"IGETPEPITEMS", one,
                 [](const Catalogue&, std::size_t) {
                   double price = 0, savings = 0;
                   return long{IGETPEPITEMS(0, &price, &savings, text_buffer())};
                 },
                 load_menu_model, false});
  all.push_back({"VGETPEPPRICE", one,
                 [](const Catalogue&, std::size_t) {
                   double price = 0, savings = 0;
                   VGETPEPPRICE(0, &price, &savings);
                   benchmark::DoNotOptimize(price);
                   return 0L;
                 },
                 load_menu_model, false});
  all.push_back({"IGETOPTIONS", one,
                 [](const Catalogue&, std::size_t) { return long{IGETOPTIONS(0, text_buffer())}; },
                 load_menu_model, false});
  all.push_back({"VGETOPTIONSMAPS", one,
                 [](const Catalogue&, std::size_t) {
                   static std::vector<int16_t> selectable(INT16_MAX), selected(INT16_MAX);
                   VGETOPTIONSMAPS(0, selectable.data(), selected.data());
                   return 0L;
                 },
                 load_menu_model, false});
  // A menu pick: the first entry of package 0 switched on, then off again on the next call.
  all.push_back({"IHANDLEOPTIONSMENU", one,
                 [](const Catalogue&, std::size_t) { return long{IHANDLEOPTIONSMENU(0, 0)}; },
                 load_menu_model, false});
  all.push_back({"VCOMPUTEMONTHLYPAYMENTS", one,
                 [](const Catalogue&, std::size_t) {
                   double tax = 0, finance = 0, lease = 0, rounded = 0;
                   VCOMPUTEMONTHLYPAYMENTS(20000.0, 2000.0, 6.0, &tax, 9.0, 48, &finance, 36,
                                           &lease, &rounded);
                   benchmark::DoNotOptimize(rounded);
                   return 0L;
                 },
                 [](const Catalogue&) { return true; }, false});
  all.back().unit = benchmark::kNanosecond;
  return all;
}

void run_entry(benchmark::State& state, const EntryPoint& entry, int scale) {
  const Catalogue* c = use_scale(state, scale);
  if (c == nullptr) return;
  const std::size_t n = entry.positions(*c);
  if (n == 0 || !entry.prepare(*c)) return state.SkipWithError("nothing to run it on");
  std::size_t i = 0;
  long answered = 0;
  const WorkCounters work;
  for (auto _ : state) {
    answered += entry.call(*c, i);
    if (++i == n) i = 0;
  }
  work.report(state);
  state.counters["answer"] =
      benchmark::Counter(static_cast<double>(answered), benchmark::Counter::kAvgIterations);
  if (entry.name == "VDBINITVELKDB") {
    // What the load builds, and the heap the loaded database state holds.
    state.counters["model_lines"] = static_cast<double>(c->lines);
    state.counters["styles"] = static_cast<double>(c->styles);
    state.counters["models"] = static_cast<double>(c->models);
    state.counters["heap_bytes"] = static_cast<double>(c->heap_after_load);
    state.counters["heap_per_model"] =
        static_cast<double>(c->heap_after_load) / static_cast<double>(std::max(c->models, 1L));
  }
}

// The floor of ENTRY; with CHECK, the floor and the fstat of each file (the "checked floor").
void run_floor(benchmark::State& state, const EntryPoint& entry, int scale, bool check) {
  const Catalogue* c = use_scale(state, scale);
  if (c == nullptr) return;
  const std::size_t n = entry.positions(*c);
  if (n == 0 || !entry.prepare(*c)) return state.SkipWithError("nothing to run it on");
  const std::vector<FileList> files = record_files(n, [&](std::size_t i) { entry.call(*c, i); });
  std::size_t opened = 0;
  for (const FileList& list : files) opened += list.size();
  std::size_t i = 0;
  for (auto _ : state) {
    if (!open_lock_close(files[i], check)) return state.SkipWithError("a file cannot be opened");
    if (++i == n) i = 0;
  }
  state.counters["files"] =
      benchmark::Counter(static_cast<double>(opened) / static_cast<double>(n));
}

}  // namespace
}  // namespace velk::bench

int main(int argc, char** argv) {
  using namespace velk::bench;
  benchmark::Initialize(&argc, argv);
  static const std::vector<EntryPoint> entries = entry_points();
  for (int scale : kScales) {
    const std::string suffix = "/scale:" + std::to_string(scale);
    for (const EntryPoint& entry : entries) {
      benchmark::RegisterBenchmark((entry.name + suffix).c_str(), [&entry,
                                                                   scale](benchmark::State& state) {
        run_entry(state, entry, scale);
      })->Unit(entry.unit);
      if (!entry.opens_files) continue;
      benchmark::RegisterBenchmark(
          ("floor/" + entry.name + suffix).c_str(),
          [&entry, scale](benchmark::State& state) { run_floor(state, entry, scale, false); })
          ->Unit(entry.unit == benchmark::kMillisecond ? benchmark::kMicrosecond : entry.unit);
      if (scale != 30) continue;
      benchmark::RegisterBenchmark(
          ("checked-floor/" + entry.name + suffix).c_str(),
          [&entry, scale](benchmark::State& state) { run_floor(state, entry, scale, true); })
          ->Unit(entry.unit == benchmark::kMillisecond ? benchmark::kMicrosecond : entry.unit);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  VDBDEINITVELKDB();
  return 0;
}

// The suite's catalogues, the file recorder behind the floors and the work counters.
#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "catalogue/model_tables.h"
#include "engine/file.h"
#include "frame/memory.h"
#include "suite.h"
#include "velk600.h"

namespace {

// Supplies the suite with a loaded catalogue, a record of the files each call opens, and counts of
// work done. use_scale writes a missing catalogue through the synth tool, loads it, and has survey
// pick the models the benchmarks rotate through. The result lives in one static object, so a
// change of scale overwrites what earlier callers were given. For the floors, record_into puts a
// logging file system in front of the POSIX one, and open_lock_close replays the logged paths. The
// replaced operator new feeds the allocation figure that WorkCounters reports.
long new_calls = 0;  // operator new calls since the start

}  // namespace

// Counts every allocation through operator new (the standard containers and strings).
void* operator new(std::size_t size) {
  ++new_calls;
  // malloc may answer null for zero bytes, which the check below would take for exhausted memory.
  if (size == 0) size = 1;
  void* block = std::malloc(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void operator delete(void* block) noexcept {
  // Blocks come from malloc in the operator new above, so free is their counterpart.
  std::free(block);
}

void operator delete(void* block, std::size_t /*size*/) noexcept {
  std::free(block);
}

namespace velk::bench {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSampleSize = 256;

// The folder of the catalogue of SCALE in the build tree, written by the synth tool when
// missing (a marker file says that it was written whole).
fs::path catalogue_folder(int scale) {
  const fs::path folder = fs::path(VELK_SUITE_CATALOGUES) / ("synth-" + std::to_string(scale));
  const fs::path done = folder / ".complete";
  if (fs::exists(done)) return folder;
  // A folder without the marker may be half written, so the tool starts from nothing.
  fs::remove_all(folder);
  fs::create_directories(folder.parent_path());
  const std::string command = std::string("'") + VELK_CATALOGUE_TOOL + "' synth --scale " +
                              std::to_string(scale) + " '" + folder.string() + "' >/dev/null";
  if (std::system(command.c_str()) != 0) return {};  // NOLINT(cert-env33-c)
  // Written only after the tool has returned 0, so an interrupted run leaves no marker.
  std::FILE* marker = std::fopen(done.c_str(), "w");
  if (marker != nullptr) std::fclose(marker);
  return folder;
}

long heap_in_use() {
  return static_cast<long>(mallinfo2().uordblks);
}

// Counts the styles and models of the model style table and picks the sample.
void survey(Catalogue& c) {
  c.lines = catalogue::model_line_count();
  std::vector<ModelNumber> all;
  for (int16_t line = 0; line < c.lines; ++line) {
    const STYLE_RECORD* styles = catalogue::style_list(line);
    if (styles == nullptr) continue;
    // A line that has a list counts as at least one record, so styles[0] is included even when the
    // count is 0.
    const int16_t records = std::max<int16_t>(catalogue::style_count(line), 1);
    c.styles += records;
    for (int16_t s = 0; s < records; ++s) c.models += styles[s].iNumModels;
    for (int16_t m = 0; m < styles[0].iNumModels; ++m) all.emplace_back(line, m);
  }
  // With 2560 models the step is 10; with 100 the division gives 0 and is raised to 1, so all are
  // taken. Division rounds down: 1000 models give step 3, which would pick 334 without the size
  // limit in the loop.
  const std::size_t step = std::max<std::size_t>(1, all.size() / kSampleSize);
  for (std::size_t i = 0; i < all.size() && c.sample.size() < kSampleSize; i += step) {
    c.sample.push_back(all[i]);
  }
  for (const ModelNumber& m : c.sample) {
    // GET_NUM_VARIABLE_LIST takes no model, so IGETPEPS must run for this one first. If no sampled
    // model qualifies, menu_model stays at -1, -1.
    if (IGETPEPS(m.first, m.second, text_buffer()) > 0 && GET_NUM_VARIABLE_LIST(0) > 0) {
      c.menu_model = m;
      break;
    }
  }
}

// The file system the engine opens through: the POSIX one, noting each file opened.
class RecordingFileSystem final : public engine::FileSystem {
 public:
  FileList* log = nullptr;

  engine::Result<std::unique_ptr<engine::File>> open(const fs::path& path,
                                                     const engine::FileOptions& options) override {
    engine::Result<std::unique_ptr<engine::File>> file =
        engine::posix_file_system().open(path, options);
    // Failed opens are left out, and the path is taken from the opened file, not from the
    // argument.
    if (log != nullptr && file.ok()) log->push_back((*file)->path().string());
    return file;
  }
};

// Static because the engine is handed its address.
RecordingFileSystem recorder;

}  // namespace

const Catalogue* use_scale(benchmark::State& state, int scale) {
  static Catalogue current;
  if (current.scale != scale) {
    // Scale goes back to 0 here and is set only after a successful load, so a failed attempt is
    // tried again on the next call.
    current = Catalogue{};
    const fs::path folder = catalogue_folder(scale);
    if (folder.empty() || chdir(folder.c_str()) != 0) {
      state.SkipWithError("no synthetic catalogue");
      return nullptr;
    }
    // Unloads the previous catalogue before the heap is read, which keeps its memory out of the
    // baseline.
    VDBDEINITVELKDB();
    const long before = heap_in_use();
    const auto start = std::chrono::steady_clock::now();
    const int16_t loaded = VDBINITVELKDB(0);
    const auto end = std::chrono::steady_clock::now();
    current.heap_after_load = heap_in_use() - before;
    current.load_ms = std::chrono::duration<double, std::milli>(end - start).count();
    if (loaded != 0) {
      state.SkipWithError("the catalogue does not load");
      return nullptr;
    }
    current.scale = scale;
    survey(current);
  }
  // Tested on every call, not just after a load, so each benchmark on an empty catalogue is
  // skipped.
  if (current.sample.empty()) {
    state.SkipWithError("the catalogue has no models");
    return nullptr;
  }
  return &current;
}

void record_into(FileList* log) {
  recorder.log = log;
  engine::set_file_system(log == nullptr ? nullptr : &recorder);
}

bool open_lock_close(const FileList& files, bool check) {
  bool all = true;
  for (const std::string& name : files) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      all = false;
      continue;
    }
    // LOCK_NB makes a held lock fail at once instead of waiting; closing the descriptor releases
    // the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) all = false;
    struct stat info {};
    if (check && ::fstat(fd, &info) != 0) all = false;
    ::close(fd);
  }
  return all;
}

long allocation_count() {
  return new_calls + frame::allocations_since_hook();
}

// Copies the running totals, so report can subtract them from the later ones.
WorkCounters::WorkCounters() : engine_(engine::counters()), allocations_(allocation_count()) {}

void WorkCounters::report(benchmark::State& state) const {
  const engine::Counters& now = engine::counters();
  auto per_call = [&](const char* name, double value) {
    // kAvgIterations divides by the iteration count: 300 files over 100 iterations show as 3.
    state.counters[name] = benchmark::Counter(value, benchmark::Counter::kAvgIterations);
  };
  per_call("files", static_cast<double>(now.files_opened - engine_.files_opened));
  per_call("parses", static_cast<double>(now.parses - engine_.parses));
  per_call("seeks", static_cast<double>(now.seeks - engine_.seeks));
  per_call("tops", static_cast<double>(now.tops - engine_.tops));
  per_call("skips", static_cast<double>(now.skips - engine_.skips));
  per_call("fields", static_cast<double>(now.field_reads - engine_.field_reads));
  per_call("memos", static_cast<double>(now.memo_reads - engine_.memo_reads));
  per_call("leaves", static_cast<double>(now.leaves_decoded - engine_.leaves_decoded));
  per_call("lookups", static_cast<double>(now.field_lookups - engine_.field_lookups));
  per_call("allocs", static_cast<double>(allocation_count() - allocations_));
}

char* text_buffer(int which) {
  // Each buffer has 4 MiB and is shared by all callers, so a later answer overwrites an earlier
  // one; any number but 0 selects the second.
  static std::vector<char> buffers[2] = {std::vector<char>(4 << 20), std::vector<char>(4 << 20)};
  return buffers[which == 0 ? 0 : 1].data();
}

}  // namespace velk::bench

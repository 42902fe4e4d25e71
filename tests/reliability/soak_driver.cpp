// velk-soak: the soak driver. Makes host calls in random order over the catalogue in the
// current directory, in episodes: each episode starts by loading two models in turn (so that
// the second load is always a fresh one, whatever came before) and then makes 5 to 40 random
// calls of every host entry point, arguments outside the tables now and then. An episode's
// calls and arguments come from (seed, episode number) alone, and so do its answers, whatever
// episodes ran before it in the process.
//
//   velk-soak --calls N [--seed S] [--record FILE --every K]
//       makes N calls (finishing the last episode), prints the memory in use as it goes, and
//       writes the digest of the answers of every Kth episode to FILE;
//   velk-soak --check FILE [--seed S]
//       a fresh process: runs only the episodes FILE lists and compares their digests.
//
// Memory is the heap in use (mallinfo2) and the resident set (VmRSS, which also counts the
// pages of the mapped tables read so far), printed at every tenth of the calls; the growth is
// counted over the second half. The heap then still holds the engine's bounded caches (mapped
// files, parses, decoded index leaves) as they fill; the heap at rest, measured with the
// library shut down at the middle and at the end, leaves them out.
#include <malloc.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "velk600.h"

namespace {

// splitmix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 to N - 1 (0 when N is not positive).
  int16_t below(int n) {
    return n <= 0 ? 0 : static_cast<int16_t>(next() % static_cast<uint64_t>(n));
  }
  bool chance(int percent) { return below(100) < percent; }

 private:
  uint64_t state_;
};

// FNV-1a over everything an episode answered.
class Digest {
 public:
  void add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash_ = (hash_ ^ bytes[i]) * 0x100000001B3ULL;
  }
  void text(const char* text) { add(text, std::strlen(text) + 1); }
  void number(long value) { add(&value, sizeof value); }
  void real(double value) {
    if (std::isnan(value)) value = NAN;  // one NaN, whatever its bits
    add(&value, sizeof value);
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xCBF29CE484222325ULL;
};

// The host's buffers: room for any answer of the synthetic catalogues.
std::vector<char> first_buffer(std::size_t{4} << 20);
std::vector<char> second_buffer(std::size_t{4} << 20);

struct Catalogue {
  int16_t lines = 0;
  std::vector<int16_t> models;  // models of style 0, per model line
};

Catalogue survey() {
  Catalogue catalogue;
  catalogue.lines = IGETMODELLINES(first_buffer.data());
  for (int16_t l = 0; l < catalogue.lines; ++l) {
    catalogue.models.push_back(IGETMODELS(l, first_buffer.data()));
  }
  return catalogue;
}

// One episode; returns the number of calls it made.
long run_episode(const Catalogue& catalogue, uint64_t seed, long episode, Digest& digest) {
  Random random(seed * 0x9E3779B97F4A7C15ULL + static_cast<uint64_t>(episode));
  char* a = first_buffer.data();
  char* b = second_buffer.data();
  long calls = 0;
  // A model line with models, and a model of it; then another model to load first.
  int16_t line = random.below(catalogue.lines);
  for (int tries = 0;
       tries < catalogue.lines && catalogue.models[static_cast<std::size_t>(line)] == 0; ++tries) {
    line = static_cast<int16_t>((line + 1) % catalogue.lines);
  }
  const int16_t models =
      catalogue.models.empty() ? 0 : catalogue.models[static_cast<std::size_t>(line)];
  const int16_t model = random.below(models);
  const int16_t other_line =
      static_cast<int16_t>((line + 1) % std::max<int16_t>(catalogue.lines, 1));
  digest.number(IGETPEPS(other_line, 0, a));
  digest.text(a);
  digest.number(IGETPEPS(line, model, a));
  digest.text(a);
  calls += 2;

  const int steps = 5 + random.below(36);
  for (int step = 0; step < steps; ++step) {
    // Now and then an argument outside the tables.
    const bool outside = random.chance(3);
    const int16_t p =
        outside ? static_cast<int16_t>(random.below(3) == 0 ? -1 : 99) : random.below(6);
    const int16_t l = outside ? static_cast<int16_t>(catalogue.lines + random.below(3))
                              : random.below(catalogue.lines);
    const int16_t k =
        random.below(l >= 0 && l < catalogue.lines
                         ? catalogue.models[static_cast<std::size_t>(l)] + (outside ? 2 : 0)
                         : 3);
    double x = 0;
    double y = 0;
    double z = 0;
    double w = 0;
    switch (random.below(19)) {
      case 0:
        digest.number(IGETOPTIONS(p, a));
        digest.text(a);
        break;
      case 1:
      case 2:
      case 3:
        digest.number(IHANDLEOPTIONSMENU(p, random.below(12)));
        break;
      case 4: {
        const int16_t entries = IGETOPTIONS(p, a);
        std::vector<int16_t> selectable(static_cast<std::size_t>(std::max<int16_t>(entries, 0)) + 1,
                                        -1);
        std::vector<int16_t> selected(selectable.size(), -1);
        VGETOPTIONSMAPS(p, selectable.data(), selected.data());
        for (std::size_t i = 0; i < selectable.size(); ++i)
          digest.number(selectable[i] * 3 + selected[i]);
        ++calls;
        break;
      }
      case 5:
        digest.number(IGETPEPITEMS(p, &x, &y, a));
        digest.text(a);
        digest.real(x);
        digest.real(y);
        break;
      case 6:
        VGETPEPPRICE(p, &x, &y);
        digest.real(x);
        digest.real(y);
        break;
      case 7:
        digest.number(IGETPEPMAP(line, model, a, b));
        digest.text(a);
        digest.text(b);
        break;
      case 8: {
        double f[6] = {};
        digest.number(SET_FINANCE_VALS(p, 500.0, 250.0, 75.0, 20.0, 0, 0, 0, 12.5, 6.25, 6.9,
                                       36.0 + 12.0 * random.below(4), &f[0], &f[1], &f[2], &f[3],
                                       &f[4], &f[5]));
        for (double v : f) digest.real(v);
        break;
      }
      case 9: {
        double f[7] = {};
        digest.number(SET_LEASE_VALS(p, 500.0, 250.0, 75.0, 20.0, 0, 0, 0, 12.5, 6.25,
                                     24.0 + 12.0 * random.below(4), &f[0], &f[1], &f[2], &f[3],
                                     &f[4], &f[5], &f[6]));
        for (double v : f) digest.real(v);
        break;
      }
      case 10:
        VCOMPUTEMONTHLYPAYMENTS(20000.0 + 100.0 * random.below(200), 1000.0, 6.0, &x, 7.5,
                                static_cast<int16_t>(12 * random.below(7)), &y, 36, &z, &w);
        digest.real(x);
        digest.real(y);
        digest.real(z);
        digest.real(w);
        break;
      case 11:
        digest.number(IGETSPECS(l, k, a, b));
        digest.text(a);
        digest.text(b);
        break;
      case 12:
        digest.number(IGETFEATURES(l, k, a, b));
        digest.text(a);
        digest.text(b);
        break;
      case 13:
        digest.number(IINITCOLORTABLE(l));
        break;
      case 14: {
        int16_t rgb[3][VELK_COLOR_ENTRIES];
        VGETCOLORINFO(l, random.below(16), a, rgb[0], rgb[1], rgb[2]);
        digest.text(a);
        digest.add(rgb, sizeof rgb);
        break;
      }
      case 15:
        digest.number(IGETPROFILEDATA(l, a));
        digest.text(a);
        break;
      case 16:
        digest.number(random.chance(50) ? IGETPROFILESTRINGS(a) : IGETMODELLINES(a));
        digest.text(a);
        break;
      case 17:
        digest.number(IGETMODELS(l, a));
        digest.text(a);
        break;
      case 18:
        VGETDESTCHARGE(l, &x);
        digest.real(x);
        break;
    }
    ++calls;
  }
  return calls;
}

struct Memory {
  long heap = 0;      // bytes the allocator has handed out and not had back
  long resident = 0;  // VmRSS in bytes
};

Memory memory_now() {
  Memory m;
  m.heap = static_cast<long>(mallinfo2().uordblks);
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) m.resident = std::atol(line.c_str() + 6) * 1024;
  }
  return m;
}

// The heap with the library shut down and the engine's caches released (as a host's
// VDBDEINITVELKDB does), then initialised again: what is left is what the calls kept.
// Episodes load their own models, so their answers are the same after it.
long at_rest() {
  VDBDEINITVELKDB();
  const long heap = memory_now().heap;
  VDBINITVELKDB(0);
  return heap;
}

int usage() {
  std::fprintf(stderr,
               "usage: velk-soak --calls N [--seed S] [--record FILE --every K]\n"
               "       velk-soak --check FILE [--seed S]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long calls_wanted = 0;
  uint64_t seed = 1;
  long every = 100;
  std::string record;
  std::string check;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--calls")
      calls_wanted = std::atol(argv[i + 1]);
    else if (option == "--seed")
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (option == "--every")
      every = std::max(1L, std::atol(argv[i + 1]));
    else if (option == "--record")
      record = argv[i + 1];
    else if (option == "--check")
      check = argv[i + 1];
    else
      return usage();
  }
  if ((calls_wanted <= 0) == check.empty()) return usage();

  if (VDBINITVELKDB(0) != 0) {
    std::fprintf(stderr, "velk-soak: the catalogue here does not load\n");
    return 1;
  }
  const Catalogue catalogue = survey();
  if (catalogue.lines <= 0) {
    std::fprintf(stderr, "velk-soak: no model lines here\n");
    return 1;
  }

  if (!check.empty()) {
    std::ifstream in(check);
    long episode = 0;
    uint64_t expected = 0;
    long checked = 0;
    while (in >> episode >> std::hex >> expected >> std::dec) {
      Digest digest;
      run_episode(catalogue, seed, episode, digest);
      if (digest.value() != expected) {
        std::printf("episode %ld: answers differ from the long run's\n", episode);
        return 1;
      }
      ++checked;
    }
    std::printf("%ld episodes checked in a fresh process: the same answers\n", checked);
    VDBDEINITVELKDB();
    return checked > 0 ? 0 : 1;
  }

  std::FILE* out = record.empty() ? nullptr : std::fopen(record.c_str(), "w");
  long calls = 0;
  long episode = 0;
  // The first half warms up: the engine's caches of mapped files, parses and decoded index
  // leaves fill (each within its bound) and the tables' pages get read. Growth counts from
  // the middle on.
  Memory warm;
  long warm_rest = 0;
  const long warm_up = calls_wanted / 2;
  long next_report = calls_wanted / 10;
  while (calls < calls_wanted) {
    Digest digest;
    calls += run_episode(catalogue, seed, episode, digest);
    if (out != nullptr && episode % every == 0) {
      std::fprintf(out, "%ld %" PRIx64 "\n", episode, digest.value());
    }
    ++episode;
    if (calls >= next_report) {
      const Memory now = memory_now();
      if (warm.heap == 0 && calls >= warm_up) {
        warm = now;
        warm_rest = at_rest();
      }
      std::printf("calls %ld episodes %ld heap %ld resident %ld\n", calls, episode, now.heap,
                  now.resident);
      std::fflush(stdout);
      next_report += std::max(1L, calls_wanted / 10);
    }
  }
  if (out != nullptr) std::fclose(out);
  const Memory end = memory_now();
  const long end_rest = at_rest();
  std::printf(
      "after %ld calls: heap growth %ld bytes, resident growth %ld bytes (from %ld calls)\n", calls,
      end.heap - warm.heap, end.resident - warm.resident, warm_up);
  std::printf("heap at rest (shut down, caches released) growth %ld bytes: %ld then %ld\n",
              end_rest - warm_rest, warm_rest, end_rest);
  VDBDEINITVELKDB();
  return 0;
}

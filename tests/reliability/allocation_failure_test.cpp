// Allocation failure injection: for load and for every host entry point (and the exported
// routines that hand out lists), the Nth allocation the library makes fails, for N from 1 until
// the call completes without a failure. Every failing run gives the empty answer (null, 0,
// empty texts), leaks nothing (the asan preset's LeakSanitizer checks at exit), and the library
// answers in full again afterwards. With VELK_RELIABILITY_REPORT=1 the number of allocations
// failed per call and the number of distinct call sites among them are printed (the figures of
// docs/reliability.md).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "colours/colour_table.h"
#include "frame/memory.h"
#include "host_session.h"
#include "options/option_data.h"
#include "reference_catalogue.h"
#include "velk600.h"

// The allocation sites: this test program is linked with --wrap for the two allocating
// routines of the frame, so every call from elsewhere in the library comes here first. The
// return address tells the call site; a site is covered when an allocation made there failed.
namespace {
std::set<void*>& failed_sites() {
  static std::set<void*> sites;
  return sites;
}
}  // namespace

extern "C" void* __real__ZN4velk5frame10zero_blockEmm(std::size_t count, std::size_t size);
extern "C" char** __real__ZN4velk5frame16new_string_arrayEsm(int16_t count, std::size_t size);

extern "C" void* __wrap__ZN4velk5frame10zero_blockEmm(std::size_t count, std::size_t size) {
  void* block = __real__ZN4velk5frame10zero_blockEmm(count, size);
  if (block == nullptr) failed_sites().insert(__builtin_return_address(0));
  return block;
}

extern "C" char** __wrap__ZN4velk5frame16new_string_arrayEsm(int16_t count, std::size_t size) {
  char** array = __real__ZN4velk5frame16new_string_arrayEsm(count, size);
  if (array == nullptr && count >= 0) failed_sites().insert(__builtin_return_address(0));
  return array;
}

namespace velk::reliability {
namespace {

// Host buffers of the calls here (the reference catalogue's answers are a few kilobytes).
struct Buffers {
  std::vector<char> a = std::vector<char>(65536, '#');
  std::vector<char> b = std::vector<char>(65536, '#');
};

std::string answer(int16_t count, const char* a, const char* b = "") {
  return std::to_string(count) + "[" + a + "][" + b + "]";
}

// Forgets the loaded model and the current colour table, so that the next call loads afresh.
void forget_requests() {
  frame::fail_nth_allocation(0);
  KILL_GLOB_OPT_DATA();
  options::loaded_option_data() = options::LoadedOptionData{};
  colours::reset_colour_state();
}

// One call under test: what it answers (as text), and what it answers when memory runs out.
struct Case {
  std::string name;
  std::function<void()> setup;  // run before every attempt, with no failure armed
  std::function<std::string(Buffers&)> call;
  std::string empty;
};

std::vector<Case> cases() {
  const std::string none = answer(0, "");
  std::vector<Case> list = {
      {"IGETMODELLINES", [] {},
       [](Buffers& b) { return answer(IGETMODELLINES(b.a.data()), b.a.data()); }, none},
      {"IGETPROFILESTRINGS", [] {},
       [](Buffers& b) { return answer(IGETPROFILESTRINGS(b.a.data()), b.a.data()); }, none},
      {"IGETPROFILEDATA", [] {},
       [](Buffers& b) { return answer(IGETPROFILEDATA(1, b.a.data()), b.a.data()); }, none},
      {"IGETMODELS", [] {},
       [](Buffers& b) { return answer(IGETMODELS(1, b.a.data()), b.a.data()); }, none},
      {"IGETSPECS", [] {},
       [](Buffers& b) {
         return answer(IGETSPECS(1, 1, b.a.data(), b.b.data()), b.a.data(), b.b.data());
       },
       none},
      {"IGETFEATURES", [] {},
       [](Buffers& b) {
         return answer(IGETFEATURES(0, 0, b.a.data(), b.b.data()), b.a.data(), b.b.data());
       },
       none},
      // A cold load; what the accessors then serve is part of the answer: after a failed load
      // nothing of it may be served.
      {"IGETPEPS", forget_requests,
       [](Buffers& b) {
         const int16_t packages = IGETPEPS(1, 0, b.a.data());
         std::string text = answer(packages, b.a.data());
         text += answer(IGETOPTIONS(0, b.b.data()), b.b.data());
         double price = -1.0;
         double savings = -1.0;
         text += answer(IGETPEPITEMS(1, &price, &savings, b.b.data()), b.b.data());
         return text + std::to_string(price) + " " + std::to_string(GET_MSRP());
       },
       none + none + none + "0.000000 21990.000000"},
      {"IGETPEPMAP cold", forget_requests,
       [](Buffers& b) {
         return answer(IGETPEPMAP(0, 1, b.a.data(), b.b.data()), b.a.data(), b.b.data());
       },
       none},
      {"IGETPEPMAP loaded",
       [] {
         forget_requests();
         std::vector<char> names(4096);
         IGETPEPS(0, 1, names.data());
       },
       [](Buffers& b) {
         return answer(IGETPEPMAP(0, 1, b.a.data(), b.b.data()), b.a.data(), b.b.data());
       },
       none},
      {"IINITCOLORTABLE", forget_requests,
       [](Buffers&) { return std::to_string(IINITCOLORTABLE(1)); }, "0"},
      {"VGETCOLORINFO", forget_requests,
       [](Buffers& b) {
         std::vector<int16_t> rgb(3 * VELK_COLOR_ENTRIES, -1);
         VGETCOLORINFO(1, 1, b.a.data(), rgb.data(), rgb.data() + VELK_COLOR_ENTRIES,
                       rgb.data() + 2 * VELK_COLOR_ENTRIES);
         long sum = 0;
         for (int16_t shade : rgb) sum += shade;
         return std::string(b.a.data()) + " " + std::to_string(sum);
       },
       " 0"},
  };
  // Exported routines that hand out lists: null when memory runs out.
  auto list_case = [&list](const std::string& name, const std::function<bool()>& call) {
    list.push_back(
        {name, forget_requests, [call](Buffers&) { return call() ? "list" : "null"; }, "null"});
  };
  auto freed = [](char** array, int count) {
    const bool got = array != nullptr;
    KILL_CHAR_ARRAY(&array, static_cast<int16_t>(count));
    return got;
  };
  list_case("GET_MODEL_LINE_STRS", [freed] { return freed(GET_MODEL_LINE_STRS(), 3); });
  list_case("GET_MODEL_LINE_PRICE_STRS", [freed] { return freed(GET_MODEL_LINE_PRICE_STRS(), 3); });
  list_case("GET_MODEL_LINE_CLIP_STRS", [freed] { return freed(GET_MODEL_LINE_CLIP_STRS(0), 3); });
  list_case("GET_STYLE_STRS", [freed] { return freed(GET_STYLE_STRS(1), 2); });
  list_case("GET_MODEL_STRS", [freed] {
    int16_t count = 0;
    char** names = GET_MODEL_STRS(1, 1, &count);
    return freed(names, count);
  });
  list_case("GET_MODEL_PRICE_STRS", [freed] {
    int16_t count = 0;
    char** prices = GET_MODEL_PRICE_STRS(1, 0, &count);
    return freed(prices, count);
  });
  list_case("GET_PROFILE_LABELS", [freed] { return freed(GET_PROFILE_LABELS(), 3); });
  list_case("GET_PROFILE_DATA", [freed] { return freed(GET_PROFILE_DATA(2), 3); });
  list_case("GET_SPECIFICATION_LABELS", [freed] { return freed(GET_SPECIFICATION_LABELS(), 3); });
  list_case("GET_SPECIFICATION_DATA", [] {
    char** data = GET_SPECIFICATION_DATA(2, 0, 0);
    const bool got = data != nullptr;
    KILL_SPECIFICATION_DATA(&data);
    return got;
  });
  list_case("GET_CATEGORIES", [] {
    int16_t count = 0;
    CATEGORIES* list = GET_CATEGORIES("FEAT_CAT.DBF", &count);
    KILL_CATEGORIES(list);
    return list != nullptr;
  });
  list_case("VDBGETFEATURES", [] {
    int16_t count = 0;
    FEATURE_ENTRY* list = VDBGETFEATURES(2, 0, 0, &count);
    KILL_FEATURES(list);
    return list != nullptr;
  });
  list_case("GET_COLORS_TABLE", [freed] {
    char** names = nullptr;
    int16_t count = 0;
    COLORS_TABLE* table = GET_COLORS_TABLE(0, &names, &count);
    freed(names, count);
    KILL_COLORS_TABLE(table);
    return table != nullptr;
  });
  list_case("GET_COLOR_DESC_BUFFER", [] {
    char* name = GET_COLOR_DESC_BUFFER("SLV2");
    KILL_COLOR_DESC_BUFFER(name);
    return name != nullptr;
  });
  list_case("GET_OPTION_PACK_DATA", [] {
    int16_t count = 0;
    return GET_OPTION_PACK_DATA(2, 0, 0, &count) != nullptr;
  });
  return list;
}

// Runs CASE with the Nth allocation failing for N = 1, 2, ... until it completes; returns the
// number of allocations it makes (each of which was made to fail once).
long inject(const Case& c, const std::string& full) {
  Buffers buffers;
  for (long n = 1;; ++n) {
    c.setup();
    frame::fail_nth_allocation(n);
    const std::string got = c.call(buffers);
    const long made = frame::allocations_since_hook();
    frame::fail_nth_allocation(0);
    if (made < n) {
      EXPECT_EQ(got, full) << c.name << ": the run without a failure";
      return n - 1;
    }
    EXPECT_EQ(got, c.empty) << c.name << " with allocation " << n << " failing";
    if (n > 100000) {
      ADD_FAILURE() << c.name << " never completes";
      return n;
    }
  }
}

// The covered sites, as offsets of the return addresses in this program (a script maps them to
// the routines that call: scripts/allocation-sites).
void print_sites() {
  std::printf("allocation sites covered: %zu\n", failed_sites().size());
  for (void* site : failed_sites()) {
    Dl_info info{};
    if (dladdr(site, &info) == 0) continue;
    std::printf(
        "allocation site: %#lx\n",
        static_cast<unsigned long>(static_cast<char*>(site) - static_cast<char*>(info.dli_fbase)));
  }
}

bool report_wanted() {
  const char* report = std::getenv("VELK_RELIABILITY_REPORT");
  return report != nullptr && *report == '1';
}

// Models of style 0 of each model line of the reference catalogue.
constexpr int16_t kModels[] = {2, 2, 1};

class AllocationFailure : public ::testing::Test {
 protected:
  AllocationFailure() : cwd_(build_reference_catalogue(cat_)) {}
  ~AllocationFailure() override {
    VDBDEINITVELKDB();
    reset_library_state();
  }

  testing::CatalogueFixture cat_;
  testing::ScopedCwd cwd_;
};

TEST_F(AllocationFailure, EveryEntryPointGivesTheEmptyAnswerAndThenTheFullOneAgain) {
  ASSERT_EQ(VDBINITVELKDB(0), 0);
  long total = 0;
  for (const Case& c : cases()) {
    c.setup();
    Buffers buffers;
    const std::string full = c.call(buffers);
    ASSERT_NE(full, c.empty) << c.name << " answers nothing even with memory";
    const long allocations = inject(c, full);
    EXPECT_GT(allocations, 0) << c.name;
    total += allocations;
    c.setup();
    EXPECT_EQ(c.call(buffers), full) << c.name << " after the failures";
    if (report_wanted())
      std::printf("allocation failures: %-26s %ld\n", c.name.c_str(), allocations);
  }
  if (report_wanted()) {
    std::printf("allocation failures: %-26s %ld\n", "all calls", total);
    print_sites();
  }
}

TEST_F(AllocationFailure, LoadFailsWithOneAndLeavesAWorkingLibrary) {
  ASSERT_EQ(VDBINITVELKDB(0), 0);
  const std::string full = run_host_session();
  VDBDEINITVELKDB();
  reset_library_state();
  long n = 1;
  for (;; ++n) {
    frame::fail_nth_allocation(n);
    const int16_t result = VDBINITVELKDB(0);
    const long made = frame::allocations_since_hook();
    frame::fail_nth_allocation(0);
    if (made < n) {
      EXPECT_EQ(result, 0);
      break;
    }
    EXPECT_EQ(result, 1) << "allocation " << n << " failing";
    // The entry points run against whatever was built: a model line lists all its models or
    // none, never part of them, and a whole session runs.
    Buffers buffers;
    for (int16_t line = 0; line < 3; ++line) {
      EXPECT_THAT(IGETMODELS(line, buffers.a.data()), ::testing::AnyOf(0, kModels[line]))
          << "allocation " << n << " failing";
    }
    run_host_session(SessionLimits{4, 4, 2, 2, 4});
    VDBDEINITVELKDB();
    reset_library_state();
  }
  EXPECT_EQ(run_host_session(), full);
  if (report_wanted()) {
    std::printf("allocation failures: %-26s %ld\n", "VDBINITVELKDB(0)", n - 1);
    print_sites();
  }
}

// A model line marked with styles that has no STYLE.DBF record: its style list is the null
// slot alone, and no memory for it is null as well.
TEST(AllocationFailureOfStyles, StyleListOfALineWithoutStyles) {
  testing::CatalogueFixture cat;
  cat.row("MODELLIN", {"VELK", "AR1", "Arden", "T", "1.00", "2.00", "3.00", "C"});
  testing::ScopedCwd cwd(cat.build());
  ASSERT_EQ(VDBINITVELKDB(0), 0);
  auto styles = [] {
    char** list = GET_STYLE_STRS(0);
    const bool got = list != nullptr && list[0] == nullptr;
    KILL_CHAR_ARRAY(&list, 0);
    return got;
  };
  ASSERT_TRUE(styles());
  frame::fail_nth_allocation(1);
  EXPECT_FALSE(styles());
  frame::fail_nth_allocation(0);
  EXPECT_TRUE(styles());
  VDBDEINITVELKDB();
  reset_library_state();
  if (report_wanted()) print_sites();
}

}  // namespace
}  // namespace velk::reliability

/*
 * Checks how picks in an options menu change the selected entries, the visible entries and the
 * prices of a package, and what a pick returns. Fixed cases build a package from entry specs, pick
 * by menu position and compare the state afterwards, either on the record directly or through the
 * host entry points, which work on a loaded package. The last test runs random pick sequences: it
 * predicts the return value from the state before a pick, then recomputes prices, visibility and
 * total from the specs and the current selection. Menu positions and entry numbers part as soon as
 * an entry is hidden.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "built_package.h"
#include "options/menu_rules.h"
#include "velk600.h"

namespace {

using velk::options::pick_menu_item;
using velk::testing::BuiltPackage;
using velk::testing::EntrySpec;
using velk::testing::ScopedLoadedPackage;

// Entries come out in ascending order whatever the order of the picks, so the expected lists are
// written sorted.
std::vector<int16_t> selected_entries(const BuiltPackage& p) {
  std::vector<int16_t> out;
  for (int16_t e = 0; e < p.size(); ++e) {
    if (p.selected(e)) out.push_back(e);
  }
  return out;
}

// The index in the result is the menu item number and the value is the entry behind it: with entry
// 3 hidden, {0, 1, 2, 4} makes item 3 mean entry 4.
std::vector<int16_t> menu_entries(const BuiltPackage& p) {
  std::vector<int16_t> out;
  for (int16_t e = 0; e < p.size(); ++e) {
    if (p.selectable(e)) out.push_back(e);
  }
  return out;
}

using Entries = std::vector<int16_t>;

// The package of the worked example: two options of class P, an option with one added option,
// the added option, and an option of class O whose adjustment lowers entry 2 by 50.
std::vector<EntrySpec> worked_example() {
  return {
      {'P', 100.0, {}, {}}, {'P', 200.0, {}, {}},           {' ', 300.0, {3}, {}},
      {' ', 40.0, {}, {}},  {'O', 500.0, {}, {{2, -50.0}}},
  };
}

TEST(MenuRules, WorkedExampleStepByStep) {
  BuiltPackage p(worked_example());
  // The item counts in the menu as the previous step left it; the other fields are the return
  // value and the state after the pick.
  struct Step {
    int16_t item;
    int16_t result;
    Entries selected;
    Entries menu;
    double price2;
  };
  // The steps build on each other and cannot be reordered. Item 3 is entry 3 in step 3, while
  // entry 2 is on, but entry 4 in step 6, because step 5 switched entry 2 off and hid entry 3 with
  // it.
  const std::vector<Step> steps = {
      {0, 0, {0}, {0, 1, 2, 4}, 300.0},
      {1, 1, {1}, {0, 1, 2, 4}, 300.0},
      {2, 1, {1, 2}, {0, 1, 2, 3, 4}, 300.0},
      {3, 0, {1, 2, 3}, {0, 1, 2, 3, 4}, 300.0},
      {4, 1, {1, 2, 3, 4}, {0, 1, 2, 3, 4}, 250.0},
      {2, 1, {1, 4}, {0, 1, 2, 4}, 250.0},
      {3, 1, {1}, {0, 1, 2, 4}, 300.0},
  };
  EXPECT_EQ(menu_entries(p), (Entries{0, 1, 2, 4}));
  for (std::size_t s = 0; s < steps.size(); ++s) {
    SCOPED_TRACE("step " + std::to_string(s));
    EXPECT_EQ(pick_menu_item(p.record(), steps[s].item), steps[s].result);
    EXPECT_EQ(selected_entries(p), steps[s].selected);
    EXPECT_EQ(menu_entries(p), steps[s].menu);
    EXPECT_EQ(p.price(2), steps[s].price2);
  }
}

TEST(MenuRules, HostEntriesWorkOnTheLoadedPackage) {
  BuiltPackage p(worked_example());
  // Declared after the package, so it is destroyed before the package it refers to.
  ScopedLoadedPackage loaded(p);
  EXPECT_EQ(IHANDLEOPTIONSMENU(0, 1), 0);  // entry 1 alone
  EXPECT_EQ(IHANDLEOPTIONSMENU(0, 2), 1);  // entry 2 shows entry 3
  EXPECT_EQ(IHANDLEOPTIONSMENU(0, 4), 1);  // menu item 4 is entry 4 now
  // Entry 2 counts at 250, lowered by entry 4; entry 3 is visible but not selected, so its 40
  // stays out of the sum of 950.
  EXPECT_EQ(GET_OPTIONS_TOTAL(0), 200.0 + 250.0 + 500.0);

  // The maps hold 0 or 1, so an element still at 9 would show that it was not written.
  int16_t selectable[5] = {9, 9, 9, 9, 9};
  int16_t selected[5] = {9, 9, 9, 9, 9};
  VGETOPTIONSMAPS(0, selectable, selected);
  EXPECT_EQ(std::vector<int16_t>(selectable, selectable + 5), (Entries{1, 1, 1, 1, 1}));
  EXPECT_EQ(std::vector<int16_t>(selected, selected + 5), (Entries{0, 1, 1, 0, 1}));
}

// Picks that address nothing change nothing and give 0; the host's arrays stay untouched.
TEST(MenuRules, PicksOutsideTheMenuOrTheLoadedDataAreIgnored) {
  BuiltPackage p(worked_example());
  ScopedLoadedPackage loaded(p);
  // Entry 3 starts hidden, so the menu has four items and 4 is already past its end, although an
  // entry 4 exists.
  for (int16_t item : {-1, 4, 5, 32767}) {
    EXPECT_EQ(IHANDLEOPTIONSMENU(0, item), 0) << item;
  }
  // Only package 0 is loaded; 1 and -1 lie just outside on either side.
  EXPECT_EQ(IHANDLEOPTIONSMENU(1, 0), 0);
  EXPECT_EQ(IHANDLEOPTIONSMENU(-1, 0), 0);
  EXPECT_TRUE(selected_entries(p).empty());
  // The second argument here is an entry number, not a menu position: the entries run from 0 to 4,
  // so 5 is the first one outside.
  EXPECT_EQ(SELECT_OPTION(&p.record(), 5), 0);
  EXPECT_EQ(SELECT_OPTION(nullptr, 0), 0);
  EXPECT_EQ(DESELECT_OPTION(&p.record(), -1), 0);
  EXPECT_TRUE(selected_entries(p).empty());

  int16_t untouched[2] = {7, 7};
  VGETOPTIONSMAPS(1, untouched, untouched + 1);
  EXPECT_EQ(untouched[0], 7);
  EXPECT_EQ(untouched[1], 7);
}

TEST(MenuRules, ClassesCompareExactly) {
  // 0, 1: class O (no exclusion); 2, 3: class o (exclusive); 4: blank.
  BuiltPackage p({{'O', 1.0, {}, {}},
                  {'O', 2.0, {}, {}},
                  {'o', 3.0, {}, {}},
                  {'o', 4.0, {}, {}},
                  {' ', 5.0, {}, {}}});
  EXPECT_EQ(pick_menu_item(p.record(), 0), 0);
  EXPECT_EQ(pick_menu_item(p.record(), 1), 0);
  EXPECT_EQ(pick_menu_item(p.record(), 4), 0);
  EXPECT_EQ(pick_menu_item(p.record(), 2), 0);
  EXPECT_EQ(selected_entries(p), (Entries{0, 1, 2, 4}));
  // The return value is 1 because the pick changed another entry too: entry 2 went off.
  EXPECT_EQ(pick_menu_item(p.record(), 3), 1);  // o excludes o, not O
  EXPECT_EQ(selected_entries(p), (Entries{0, 1, 3, 4}));
  EXPECT_EQ(pick_menu_item(p.record(), 3), 0);  // the selected member switches off alone
  EXPECT_EQ(selected_entries(p), (Entries{0, 1, 4}));
}

TEST(MenuRules, DeselectingAParentRevertsItsAddedOptionsAdjustmentsThenItsOwn) {
  // 0 has added option 1 and lowers 2 by 10; 1 raises 2 by 4; 2 is a plain option.
  BuiltPackage p(
      {{' ', 100.0, {1}, {{2, -10.0}}}, {' ', 20.0, {}, {{2, 4.0}}}, {' ', 50.0, {}, {}}});
  EXPECT_EQ(pick_menu_item(p.record(), 0), 1);
  EXPECT_EQ(p.price(2), 40.0);
  EXPECT_EQ(pick_menu_item(p.record(), 1), 1);  // the added option
  EXPECT_EQ(p.price(2), 44.0);
  // Switching entry 0 off takes entry 1 with it, and both amounts are taken back: 44 - 4 + 10 =
  // 50.
  EXPECT_EQ(pick_menu_item(p.record(), 0), 1);
  EXPECT_EQ(p.price(2), 50.0);
  EXPECT_FALSE(p.selectable(1));
  EXPECT_FALSE(p.selected(1));
  EXPECT_EQ(pick_menu_item(p.record(), 0), 1);  // again: shown, not selected
  EXPECT_TRUE(p.selectable(1));
  EXPECT_FALSE(p.selected(1));
}

TEST(MenuRules, AdjustmentsMoveTheTargetPriceWhetherOrNotItIsSelected) {
  // An adjustment of 0.0 still counts as one.
  BuiltPackage p({{' ', 10.0, {}, {{1, 2.5}}}, {' ', 30.0, {}, {}}, {' ', 1.0, {}, {{0, 0.0}}}});
  ScopedLoadedPackage loaded(p);
  // Entry 1 goes from 30 to 32.5 while it is off; the total stays at 10 because it sums selected
  // entries only.
  EXPECT_EQ(IHANDLEOPTIONSMENU(0, 0), 1);
  EXPECT_EQ(p.price(1), 32.5);
  EXPECT_EQ(GET_OPTIONS_TOTAL(0), 10.0);
  EXPECT_EQ(IHANDLEOPTIONSMENU(0, 1), 0);
  EXPECT_EQ(GET_OPTIONS_TOTAL(0), 42.5);
  // The result is 1 although the price of entry 0 does not move: having an adjustment decides, not
  // its amount.
  EXPECT_EQ(IHANDLEOPTIONSMENU(0, 2), 1);
  EXPECT_EQ(p.price(0), 10.0);
  // Marker prices enter the total as they are.
  p.record().pdOptionPrices[2] = -2.0;
  EXPECT_EQ(GET_OPTIONS_TOTAL(0), 10.0 + 32.5 - 2.0);
}

// Random packages: classes blank, "O", "o" and exclusive letters; up to 5 added options per
// option; up to 8 adjustments per entry aimed at any entry, added options included; amounts in
// quarters, so that every sum is exact.
class RandomPackage {
 public:
  // Added options directly follow their parent: if option 0 has two, they are entries 1 and 2 and
  // the next option is entry 3. The largest package has 8 * 6 = 48 entries.
  explicit RandomPackage(std::mt19937& rng) {
    const char classes[] = {' ', 'O', 'o', 'P', 'Q', 'R'};
    std::uniform_int_distribution<int> options(1, 8), added(0, 5), klass(0, 5), quarters(-800, 800);
    std::uniform_int_distribution<int> adjustment_count(0, 8);
    const int option_count = options(rng);
    for (int o = 0; o < option_count; ++o) {
      const auto parent = static_cast<int16_t>(specs.size());
      // One draw in six gives 5 added options; otherwise a second draw modulo 3 gives 0 to 2.
      const int m = added(rng) == 5 ? 5 : added(rng) % 3;
      specs.push_back({classes[klass(rng)], quarters(rng) * 0.25, {}, {}});
      for (int a = 0; a < m; ++a) {
        // The size before the push is the number the new entry will get. The parent is reached by
        // index because a push may move the vector's elements and leave a reference dangling.
        specs[parent].added.push_back(static_cast<int16_t>(specs.size()));
        parents[static_cast<int16_t>(specs.size())] = parent;
        specs.push_back({' ', quarters(rng) * 0.25, {}, {}});
      }
    }
    // Built only now, when the number of entries is final, so that targets can be any of them.
    std::uniform_int_distribution<int> target(0, static_cast<int>(specs.size()) - 1);
    for (EntrySpec& spec : specs) {
      // A first draw of 6 to 8 is needed before a second one sets the count, 0 to 8, so about two
      // thirds of the entries get no adjustments.
      const int n = adjustment_count(rng) > 5 ? adjustment_count(rng) : 0;
      for (int k = 0; k < n; ++k) {
        spec.adjustments.emplace_back(static_cast<int16_t>(target(rng)), quarters(rng) * 0.25);
      }
    }
  }
  std::vector<EntrySpec> specs;
  std::map<int16_t, int16_t> parents;  // added option -> its parent
};

bool exclusive(char c) {
  return c != ' ' && c != 'O';
}

// The invariants of a package changed only through the menu; empty when they hold.
std::string broken_invariant(const BuiltPackage& p, const std::map<int16_t, int16_t>& parents) {
  std::map<char, int> selected_by_class;
  // Prices are rebuilt from the specs plus the adjustments of selected entries, independent of the
  // pick history, so an adjustment applied twice or not taken back shows up.
  std::vector<double> expected_price(p.size());
  for (int16_t e = 0; e < p.size(); ++e) expected_price[e] = p.specs()[e].price;
  double expected_total = 0.0;
  for (int16_t e = 0; e < p.size(); ++e) {
    const auto parent = parents.find(e);
    // Equality is required both ways: an added option is visible exactly while its parent is
    // selected.
    if (parent != parents.end() && p.selectable(e) != p.selected(parent->second)) {
      return "added option " + std::to_string(e) + " selectable while parent is not, or not";
    }
    if (!p.selectable(e) && p.selected(e)) return "entry " + std::to_string(e) + " hidden, on";
    if (!p.selected(e)) continue;
    if (exclusive(p.specs()[e].option_class) &&
        ++selected_by_class[p.specs()[e].option_class] > 1) {
      return "two selected of class " + std::string(1, p.specs()[e].option_class);
    }
    for (const auto& [target, amount] : p.specs()[e].adjustments) expected_price[target] += amount;
  }
  // A second loop is needed because a later entry may adjust the price of an earlier one; prices
  // are complete only after the first.
  for (int16_t e = 0; e < p.size(); ++e) {
    if (p.price(e) != expected_price[e]) return "price of entry " + std::to_string(e);
    if (p.selected(e)) expected_total += p.price(e);
  }
  // Reads the total of loaded package 0, so the caller must have loaded this same package there.
  if (GET_OPTIONS_TOTAL(0) != expected_total) return "options total";
  return {};
}

// What a pick of ITEM should return, from the state before it.
int16_t expected_result(const BuiltPackage& p, int16_t item) {
  const std::vector<int16_t> menu = menu_entries(p);
  if (item < 0 || item >= static_cast<int16_t>(menu.size())) return 0;
  const int16_t j = menu[item];
  const EntrySpec& spec = p.specs()[j];
  // Tested before anything else about the entry, since such an entry gives 1 both when it goes on
  // and when it goes off.
  if (!spec.added.empty() || !spec.adjustments.empty()) return 1;
  if (p.selected(j) || !exclusive(spec.option_class)) return 0;
  for (int16_t k = 0; k < p.size(); ++k) {
    if (k != j && p.selected(k) && p.specs()[k].option_class == spec.option_class) return 1;
  }
  return 0;
}

TEST(MenuRules, InvariantsHoldAfterEveryPickOfRandomSequences) {
  // The null check must come first, as a string cannot be built from a null pointer. The full run
  // makes 5000 * 400 = 2,000,000 picks, the normal one 300 * 40 = 12,000.
  const bool full = std::getenv("VELK_FULL_PROPERTY") != nullptr &&
                    std::string(std::getenv("VELK_FULL_PROPERTY")) == "1";
  const int packages = full ? 5000 : 300;
  const int picks = full ? 400 : 40;
  // The fixed seed repeats the same sequences on each run of a build, so the package and pick
  // numbers in a failure message can be found again.
  std::mt19937 rng(600);
  for (int n = 0; n < packages; ++n) {
    RandomPackage generated(rng);
    BuiltPackage p(generated.specs);
    ScopedLoadedPackage loaded(p);
    for (int k = 0; k < picks; ++k) {
      const int menu_size = static_cast<int>(menu_entries(p).size());
      // Both ends are included, so -1 and the position just past the menu are picked as well.
      const auto item =
          static_cast<int16_t>(std::uniform_int_distribution<int>(-1, menu_size)(rng));
      // Has to be worked out before the pick, which changes the selection it depends on.
      const int16_t expected = expected_result(p, item);
      ASSERT_EQ(IHANDLEOPTIONSMENU(0, item), expected) << "package " << n << " pick " << k;
      const std::string broken = broken_invariant(p, generated.parents);
      ASSERT_TRUE(broken.empty()) << broken << " (package " << n << ", pick " << k << ")";
    }
  }
}

}  // namespace

// The package subcommands: packages with the PEP map, the option menu with its picks and the
// explanation of every entry, and the quote.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include <fmt/core.h>

#include "desk.h"

namespace velk::desk {

namespace {

// An empty text is not a number, and neither is "-1", because the sign is no digit. The cast is
// needed because isdigit is undefined for negative char values.
bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

// The summed lengths of the first COUNT texts of a library list (a bound for host buffers).
std::size_t text_room(char** list, int16_t count) {
  // Only the characters are counted, so callers add the room for separators themselves. A null
  // list, a null text or a negative count adds nothing.
  std::size_t room = 0;
  for (int16_t i = 0; list != nullptr && i < count; ++i) {
    room += list[i] != nullptr ? std::strlen(list[i]) : 0;
  }
  return room;
}

// The option menu of a package as the host sees it after IGETOPTIONS and VGETOPTIONSMAPS.
struct Menu {
  // The five vectors run in parallel: index e is the same entry in each, and read_menu gives them
  // all the same length.
  std::vector<std::string> texts;        // entry texts
  std::vector<std::string> price_texts;  // current price texts
  std::vector<double> prices;            // current prices
  std::vector<int16_t> selectable;       // selectable map
  std::vector<int16_t> selected;         // selected map
  double total = 0.0;                    // options total

  // The menu item number of entry E (its position among the selectable entries), or -1.
  int item_of(std::size_t e) const {
    // Item numbers skip the entries that cannot be picked. With a selectable map of 1, 0, 1, 1 the
    // entries 0, 2 and 3 are items 0, 1 and 2, and entry 1 gives -1.
    if (selectable[e] == 0) return -1;
    return static_cast<int>(std::count_if(selectable.begin(),
                                          selectable.begin() + static_cast<std::ptrdiff_t>(e),
                                          [](int16_t s) { return s != 0; }));
  }
  int items() const {
    // Valid item numbers run from 0 to one less than this count, which is the range apply_picks
    // accepts.
    return static_cast<int>(
        std::count_if(selectable.begin(), selectable.end(), [](int16_t s) { return s != 0; }));
  }
};

// Takes a snapshot of the menu as the library holds it now. It copies everything, so a Menu stays
// usable after later picks or a reload, which is what lets print_options compare two of them.
Menu read_menu(const Api& api, int16_t package) {
  Menu menu;
  // This count serves only to size the buffer. Beside its text a record takes 1 + 1 + 1 + 8 + 1 =
  // 12 bytes, so 13 leaves one spare for each entry: two entries with texts of 10 and 20
  // characters get 30 + 26 = 56 bytes.
  const int16_t count = api.GET_NUM_VARIABLE_LIST(package);
  // A record is "-", tab, the text, tab, a price text of at most 8 characters, "|".
  std::vector<char> buffer =
      host_buffer(text_room(api.GET_VARIABLE_LIST(package), count) +
                  static_cast<std::size_t>(std::max<int16_t>(count, 0)) * 13);
  const int16_t n = api.IGETOPTIONS(package, buffer.data());
  for (const std::string& record : split_records(buffer.data())) {
    const std::vector<std::string> fields = split_fields(record);
    // Field 0 is the dash, so the text is field 1 and the price text field 2. A short record gives
    // empty texts instead of reading past its fields.
    menu.texts.push_back(fields.size() > 1 ? fields[1] : "");
    menu.price_texts.push_back(fields.size() > 2 ? fields[2] : "");
  }
  // The count IGETOPTIONS returned decides the length of the menu: surplus records are cut,
  // missing ones become empty entries, and a negative count gives an empty menu.
  menu.texts.resize(static_cast<std::size_t>(std::max<int16_t>(n, 0)));
  menu.price_texts.resize(menu.texts.size());
  menu.selectable.assign(menu.texts.size(), 0);
  menu.selected.assign(menu.texts.size(), 0);
  // Both maps must already have one slot for each entry, because the library writes straight into
  // them.
  if (n > 0) api.VGETOPTIONSMAPS(package, menu.selectable.data(), menu.selected.data());
  const double* prices = api.GET_OPTION_PRICES(package);
  // Without a price list each entry still gets a 0.0, so that prices stays as long as the other
  // vectors.
  for (std::size_t i = 0; i < menu.texts.size(); ++i) {
    menu.prices.push_back(prices != nullptr ? prices[i] : 0.0);
  }
  menu.total = api.GET_OPTIONS_TOTAL(package);
  return menu;
}

// What a pick changed between BEFORE and AFTER, entry PICKED aside, as plain phrases.
Json pick_effect(const Menu& before, const Menu& after, std::size_t picked) {
  // Both menus are expected to come from the same package, so that one index means the same entry
  // in both. PICKED must be a valid index in AFTER, since its selected state is read without a
  // check.
  Json on = Json::array();
  Json off = Json::array();
  Json shown = Json::array();
  Json hidden = Json::array();
  Json prices = Json::array();
  for (std::size_t i = 0; i < before.texts.size() && i < after.texts.size(); ++i) {
    if (i != picked && before.selected[i] != after.selected[i]) {
      (after.selected[i] != 0 ? on : off).push_back(before.texts[i]);
    }
    // The picked entry is not left out here or in the price comparison, so a change to its own
    // selectable state or price is reported too.
    if (before.selectable[i] != after.selectable[i]) {
      (after.selectable[i] != 0 ? shown : hidden).push_back(before.texts[i]);
    }
    // Prices are compared exactly, so even a difference too small to show in a printed amount is
    // listed.
    if (before.prices[i] != after.prices[i]) {
      prices.push_back(
          {{"entry", before.texts[i]}, {"from", before.prices[i]}, {"to", after.prices[i]}});
    }
  }
  // The picked entry's own state goes under "selects", which is false when picking an entry that
  // was on has switched it off.
  return {{"selects", after.selected[picked] != 0},
          {"switches_on", on},
          {"switches_off", off},
          {"shows", shown},
          {"hides", hidden},
          {"prices", prices},
          {"options_total", after.total}};
}

// Expects an array of strings, as pick_effect builds them; get would throw on any other kind of
// element. Two texts A and B give "A; B", and an empty array gives an empty text.
std::string join(const Json& texts) {
  std::string out;
  for (const Json& text : texts) out += (out.empty() ? "" : "; ") + text.get<std::string>();
  return out;
}

// The plain-text lines of an effect.
std::vector<std::string> effect_lines(const Json& effect, double total_before) {
  // The effect carries only the total after the pick, so the caller passes the one before it. The
  // first and last lines are always there, while the lists between them appear only when they hold
  // something.
  std::vector<std::string> lines;
  lines.emplace_back(effect["selects"].get<bool>() ? "picking it selects it"
                                                   : "picking it deselects it");
  if (!effect["switches_off"].empty())
    lines.push_back("switches off: " + join(effect["switches_off"]));
  if (!effect["switches_on"].empty())
    lines.push_back("switches on: " + join(effect["switches_on"]));
  if (!effect["shows"].empty()) lines.push_back("shows: " + join(effect["shows"]));
  if (!effect["hides"].empty()) lines.push_back("hides: " + join(effect["hides"]));
  for (const Json& price : effect["prices"]) {
    lines.push_back(fmt::format("price of {}: {} -> {}", price["entry"].get<std::string>(),
                                money(price["from"].get<double>()),
                                money(price["to"].get<double>())));
  }
  lines.push_back(fmt::format("options total: {} -> {}", money(total_before),
                              money(effect["options_total"].get<double>())));
  return lines;
}

// The parent of entry E (the option whose added options hold it), or -1.
int parent_of(const OPTIONPACKAGE& package, int e) {
  // Each option has up to five added options, held as indexes into the same variable list, so a
  // slot equal to E makes option i the parent. The first one found wins. The whole list is
  // searched on each call.
  for (int i = 0; i < package.iNumVariableList; ++i) {
    for (int k = 0;
         k < 5 && package.ppiAddedOptions != nullptr && package.ppiAddedOptions[i] != nullptr;
         ++k) {
      if (package.ppiAddedOptions[i][k] == e) return i;
    }
  }
  return -1;
}

// Why entry E is or is not selectable now, in plain words.
std::string selectable_reason(const OPTIONPACKAGE& package, const Menu& menu, int e) {
  // The parent is looked for first, so an added option is explained by its parent and its class is
  // not mentioned. The menu must be that of the same package, because indexes from the package's
  // list are used on the menu's texts.
  const int parent = parent_of(package, e);
  const auto index = static_cast<std::size_t>(e);
  if (parent >= 0) {
    const std::string& name = menu.texts[static_cast<std::size_t>(parent)];
    return menu.selectable[index] != 0
               ? "added option of \"" + name + "\", shown while it is selected"
               : "added option of \"" + name + "\": waits for it to be selected";
  }
  // A missing class table counts as a blank class, which returns on the next line. The loop below
  // can therefore read pcClass without testing it again.
  const char klass = package.pcClass != nullptr ? package.pcClass[e] : ' ';
  if (klass == ' ' || klass == 'O') return "option with no exclusive class";
  // Only entries of the same class that have no parent are named. With classes A, A, O, A, where
  // entry 3 is an added option of entry 2, the reason for entry 0 names entry 1 alone.
  std::string others;
  for (int i = 0; i < package.iNumVariableList; ++i) {
    if (i != e && package.pcClass[i] == klass && parent_of(package, i) < 0) {
      others += (others.empty() ? "" : "; ") + menu.texts[static_cast<std::size_t>(i)];
    }
  }
  return fmt::format("class {}: excludes {}", klass, others.empty() ? "nothing else here" : others);
}

}  // namespace

// Starts a clean load that the library then holds for the calls that follow. It must run before
// package_names, find_package, apply_picks or read_menu are used for a model, and running it again
// drops the picks made so far.
int16_t Desk::load_packages(const Model& model) const {
  // Discarding what is held makes the load read the tables afresh, with no earlier picks.
  api_.KILL_GLOB_OPT_DATA();
  int16_t count = 0;
  const OPTIONPACKAGE* packages =
      api_.GET_OPTION_PACK_DATA(model.line, model.style, model.number, &count);
  // A failed load and a model without packages look the same to the caller: both give 0.
  return packages == nullptr ? 0 : count;
}

// The position of a name in the result is its package number. The model's packages must already be
// loaded, with COUNT as load_packages returned it.
std::vector<std::string> Desk::package_names(const Model& model, int16_t count) const {
  if (model.style == 0) {
    // Names are at most 4 characters, each with its "|"; the load is the one held.
    std::vector<char> buffer = host_buffer(static_cast<std::size_t>(count) * 5);
    api_.IGETPEPS(model.line, model.number, buffer.data());
    return split_records(buffer.data());
  }
  // For the other styles the list is asked for without naming a model, so it depends on the load
  // made before. A null name becomes an empty text to keep the numbering intact.
  std::vector<std::string> names;
  char** list = api_.GET_PACKAGE_NAMES();
  for (int16_t p = 0; list != nullptr && p < count; ++p)
    names.emplace_back(list[p] != nullptr ? list[p] : "");
  return names;
}

// Tries the text as a package number, then as an exact code or name, then as a prefix that fits
// one package only. Whatever fails ends in a UsageError that lists the choices.
int16_t Desk::find_package(const Model& model, int16_t count, std::string_view package) const {
  const std::vector<std::string> names = package_names(model, count);
  int16_t size = 0;
  // The package data is needed here for the codes, which the names do not include. Without it,
  // matching goes by name alone.
  const OPTIONPACKAGE* packages =
      api_.GET_OPTION_PACK_DATA(model.line, model.style, model.number, &size);
  std::string choices;
  for (std::size_t p = 0; p < names.size(); ++p) {
    choices += fmt::format("\n  {:>3}  {}", p, names[p]);
  }
  // A text of digits is taken as a number only. When it is out of range the search ends here and
  // does not go on to names that begin with those digits.
  if (all_digits(package)) {
    // A number too long for a long comes back from strtol as the largest long, which fails the
    // range test like any other number that is too high.
    const long number = std::strtol(std::string(package).c_str(), nullptr, 10);
    if (number >= 0 && number < count) return static_cast<int16_t>(number);
    throw UsageError(fmt::format("no package number {} for {}; the packages are:{}", package,
                                 model.name, choices));
  }
  std::vector<int16_t> matches;
  for (std::size_t p = 0; p < names.size(); ++p) {
    // An exact match returns at once, even after prefix matches were collected. With packages GTS
    // and GT, "gt" first notes GTS as a prefix match and then returns 1 for GT, while "g" fits
    // both and is refused.
    const bool code = packages != nullptr && lower(packages[p].szPkgCode) == lower(package);
    if (code || lower(names[p]) == lower(package)) return static_cast<int16_t>(p);
    if (lower(names[p]).starts_with(lower(package))) matches.push_back(static_cast<int16_t>(p));
  }
  if (matches.size() == 1) return matches.front();
  throw UsageError(
      fmt::format("{} \"{}\" for {}; the packages are:{}",
                  matches.empty() ? "no package matches" : "more than one package matches", package,
                  model.name, choices));
}

void Desk::apply_picks(int16_t package, const std::vector<int>& picks) const {
  // The menu is read again before each pick because a pick can change which entries are
  // selectable, and so the item numbers. If the map is 1, 0, 1 and pick 0 makes entry 1
  // selectable, item 1 then means entry 1 and no longer entry 2.
  for (int pick : picks) {
    const Menu menu = read_menu(api_, package);
    // Checked against the menu as the earlier picks left it, so a number valid at the start may be
    // refused later. Picks before the refused one stay applied in the library.
    if (pick < 0 || pick >= menu.items()) {
      throw UsageError(menu.items() == 0
                           ? fmt::format("--pick {}: the package has no option to pick", pick)
                           : fmt::format("--pick {}: the menu has items 0 to {} at that point",
                                         pick, menu.items() - 1));
    }
    api_.IHANDLEOPTIONSMENU(package, static_cast<int16_t>(pick));
  }
}

void Desk::print_packages(const Line& line, const Model& model) const {
  const int16_t count = load_packages(model);
  const std::vector<std::string> names = package_names(model, count);
  Json packages = Json::array();
  // These two sums over all packages size the buffers of the PEP map below.
  std::size_t fixed_room = 0;
  int16_t fixed_total = 0;
  for (int16_t p = 0; p < count; ++p) {
    // The room is the length of the texts plus one separator for each.
    const int16_t fixed = api_.GET_NUM_FIXED_LIST(p);
    const std::size_t room =
        text_room(api_.GET_FIXED_LIST(p), fixed) + static_cast<std::size_t>(fixed);
    fixed_room += room;
    fixed_total = static_cast<int16_t>(fixed_total + fixed);
    std::vector<char> buffer = host_buffer(room);
    double price = 0.0;
    double savings = 0.0;
    // Price and savings start at zero, so they have a defined value even if the call leaves them
    // unset.
    api_.IGETPEPITEMS(p, &price, &savings, buffer.data());
    packages.push_back(
        {{"number", p},
         {"name",
          static_cast<std::size_t>(p) < names.size() ? names[static_cast<std::size_t>(p)] : ""},
         {"price", price},
         {"savings", savings},
         {"contents", split_records(buffer.data())}});
  }
  // The PEP map: one row per distinct fixed-list option, one mark per package.
  Json map = Json::array();
  // Style 0 has its map written as text into buffers, and other styles read it from the library's
  // own records, but only for up to six packages. In the remaining cases the map stays empty and
  // the text output leaves it out.
  if (count > 0 && model.style == 0) {
    // The map lists each distinct option once, so the texts of all packages together are an upper
    // bound for its rows.
    std::vector<char> items = host_buffer(fixed_room);
    // Each mark takes two bytes, itself and a separator, for each package in each row. Ten fixed
    // options over three packages need at most 10 * 2 * 3 = 60 bytes.
    std::vector<char> marks =
        host_buffer(static_cast<std::size_t>(fixed_total) * 2 * static_cast<std::size_t>(count));
    const int16_t n = api_.IGETPEPMAP(model.line, model.number, items.data(), marks.data());
    const std::vector<std::string> item_list = split_records(items.data());
    const std::vector<std::string> mark_list = split_records(marks.data());
    // The loop stops at the shorter of the reported count and the records found. A row without
    // marks is kept with an empty list.
    for (int16_t i = 0; i < n && static_cast<std::size_t>(i) < item_list.size(); ++i) {
      map.push_back({{"item", item_list[static_cast<std::size_t>(i)]},
                     {"in", static_cast<std::size_t>(i) < mark_list.size()
                                ? split_fields(mark_list[static_cast<std::size_t>(i)])
                                : std::vector<std::string>{}}});
    }
  } else if (count > 0 && count <= 6) {
    int16_t n = 0;
    const PEPMAPITEM* items = api_.GETPEPMAP(&n);
    for (int16_t i = 0; items != nullptr && i < n; ++i) {
      std::vector<std::string> in;
      // One mark for each package in package order, so that the columns line up with the names in
      // the header.
      for (int16_t p = 0; p < count; ++p) in.emplace_back(items[i].iInPackage[p] != 0 ? "X" : "-");
      map.push_back({{"item", items[i].pszText != nullptr ? items[i].pszText : ""}, {"in", in}});
    }
  }
  if (json_) {
    emit(
        Json{{"line", line.name}, {"model", model.name}, {"packages", packages}, {"pep_map", map}});
    return;
  }
  say("{}: {} packages\n", model.name, count);
  for (const Json& package : packages) {
    say("  {:>2}  {:<5} price {:>10}  savings {:>10}\n", package["number"].get<int>(),
        package["name"].get<std::string>(), money(package["price"].get<double>()),
        money(package["savings"].get<double>()));
    for (const Json& item : package["contents"]) say("        {}\n", item.get<std::string>());
  }
  if (map.empty()) return;
  // The item column is as wide as its longest text, but from 20 to 60 characters. A longest text
  // of 35 gives 35, while one of 80 gives 60 and is cut when its row is printed.
  std::size_t width = 20;
  for (const Json& row : map) width = std::max(width, row["item"].get<std::string>().size());
  width = std::min<std::size_t>(width, 60);
  std::string header;
  // Names and marks are both centred in five characters after a space, which keeps each mark under
  // its package.
  for (const std::string& name : names) header += fmt::format(" {:^5}", name);
  say("\nPEP map\n  {:<{}}{}\n", "", width, header);
  for (const Json& row : map) {
    std::string marks;
    for (const Json& mark : row["in"]) marks += fmt::format(" {:^5}", mark.get<std::string>());
    say("  {:<{}}{}\n", row["item"].get<std::string>().substr(0, width), width, marks);
  }
}

void Desk::print_options(const Line& line, const Model& model, std::string_view package_text,
                         const std::vector<int>& picks, bool explain) const {
  const int16_t count = load_packages(model);
  // Checked before find_package, which would otherwise blame the user's package text for a
  // catalogue without packages.
  if (count == 0) throw CatalogueProblem(fmt::format("{} has no packages", model.name));
  const int16_t package = find_package(model, count, package_text);
  const std::string name = package_names(model, count)[static_cast<std::size_t>(package)];
  apply_picks(package, picks);
  // This menu, taken after the user's picks, is what gets printed and is also the "before" side of
  // each explained effect.
  const Menu menu = read_menu(api_, package);

  // The explanation: each selectable entry picked on a fresh replay of the picks.
  std::vector<Json> effects(menu.texts.size());
  // Both lists run parallel to the menu's entries. An effect that stays null marks an entry that
  // cannot be picked now, and both outputs below rely on that.
  std::vector<std::string> reasons(menu.texts.size());
  if (explain) {
    // The package data is asked for again without discarding the load, and the reasons are all
    // made before the replays start. The replays discard this load, so the pointer must not be
    // used after the loop.
    int16_t size = 0;
    const OPTIONPACKAGE* packages =
        api_.GET_OPTION_PACK_DATA(model.line, model.style, model.number, &size);
    for (std::size_t e = 0; packages != nullptr && e < menu.texts.size(); ++e) {
      reasons[e] = selectable_reason(packages[package], menu, static_cast<int>(e));
    }
    for (std::size_t e = 0; e < menu.texts.size(); ++e) {
      // The number comes from the menu after the picks, and it still fits in the replay because
      // the same picks on a fresh load lead to the same menu.
      const int item = menu.item_of(e);
      if (item < 0) continue;
      // Without the reload each trial pick would build on the one before it. With 10 selectable
      // entries and 2 picks this makes 10 loads, 20 replayed picks and 10 trial picks.
      load_packages(model);
      apply_picks(package, picks);
      api_.IHANDLEOPTIONSMENU(package, static_cast<int16_t>(item));
      effects[e] = pick_effect(menu, read_menu(api_, package), e);
    }
    // Leave the library as the picks left it.
    load_packages(model);
    apply_picks(package, picks);
  }

  if (json_) {
    Json entries = Json::array();
    for (std::size_t e = 0; e < menu.texts.size(); ++e) {
      // An entry that cannot be picked has a null "item", so a reader of the JSON can tell it from
      // item 0.
      Json entry = {{"entry", e},
                    {"item", menu.item_of(e) < 0 ? Json() : Json(menu.item_of(e))},
                    {"text", menu.texts[e]},
                    {"selectable", menu.selectable[e] != 0},
                    {"selected", menu.selected[e] != 0},
                    {"price", menu.prices[e]},
                    {"price_text", menu.price_texts[e]}};
      if (explain) {
        entry["why"] = reasons[e];
        // "pick" is left out altogether for entries that cannot be picked, while "why" is there
        // for each entry whenever an explanation was asked for.
        if (!effects[e].is_null()) entry["pick"] = effects[e];
      }
      entries.push_back(entry);
    }
    emit(Json{{"line", line.name},
              {"model", model.name},
              {"package", {{"number", package}, {"name", name}}},
              {"picks", picks},
              {"options", entries},
              {"options_total", menu.total}});
    return;
  }
  say("{} / package {}\n", model.name, name);
  say("  {:>4}  {:<3}  {:<64} {:>8}\n", "item", "", "option", "price");
  for (std::size_t e = 0; e < menu.texts.size(); ++e) {
    const int item = menu.item_of(e);
    // Selected is tested first, so an entry that is on shows [x] even if it cannot be picked now;
    // the dash is for entries neither on nor selectable.
    const std::string mark =
        menu.selected[e] != 0 ? "[x]" : (menu.selectable[e] != 0 ? "[ ]" : " - ");
    say("  {:>4}  {}  {:<64} {:>8}\n", item < 0 ? std::string("-") : std::to_string(item), mark,
        menu.texts[e].substr(0, 64), menu.price_texts[e]);
    if (!explain) continue;
    say("               {}\n", reasons[e]);
    if (effects[e].is_null()) {
      say("               not selectable now: picking it is not possible\n");
      continue;
    }
    for (const std::string& text : effect_lines(effects[e], menu.total)) {
      say("               {}\n", text);
    }
  }
  say("  options total {}\n", money(menu.total));
}

namespace {

// A quote whose deductions exceed what they are deducted from has negative payments, and one
// with an amount beyond what the desk shows (from a damaged catalogue) cannot be printed: both
// are refused before anything is printed.
void refuse_unsound_quote(const Desk::QuoteTerms& terms, double price, const Json& finance,
                          const Json& lease) {
  // The trade-in is checked first and on its own, so a trade-in that is too high is not reported
  // as a fault of the down payment.
  if (terms.trade > price) {
    throw UsageError(fmt::format(
        "--trade {} is above the vehicle price {}: a trade-in may be from 0 to the vehicle price",
        plain_number(terms.trade), money(price)));
  }
  // The first figure below the limit is the one named. An amount financed of -0.004 passes as
  // rounding, while -0.01 is refused.
  for (const Json& figure : finance) {
    const double financed = figure["amount_financed"].get<double>();
    if (financed < -0.005) {  // less than half a cent below: rounding, not a deduction
      const std::string trade =
          terms.trade > 0 ? fmt::format(" with the trade-in {}", money(terms.trade)) : "";
      throw UsageError(fmt::format(
          "--down {}{} is more than the total with tax {}: a down payment may be from 0 to the "
          "total with tax less the trade-in",
          plain_number(figure["down"].get<double>()), trade, money(figure["total"].get<double>())));
    }
  }
  bool shown = showable(price);
  // Each number in both lists is tested, not only the payments, since the JSON output gives them
  // all. Once one fails, shown stays false.
  for (const Json* figures : {&finance, &lease}) {
    for (const Json& figure : *figures) {
      for (const auto& item : figure.items()) {
        shown = shown && (!item.value().is_number() || showable(item.value().get<double>()));
      }
    }
  }
  if (!shown) {
    throw CatalogueProblem(fmt::format(
        "the quote has an amount beyond {} (vehicle price {}): the catalogue's prices are "
        "not sound",
        plain_number(kLargestShownAmount), fmt::format("{}", price)));
  }
}

}  // namespace

void Desk::print_quote(const Line& line, const Model& model, std::string_view package_text,
                       const std::vector<int>& picks, const QuoteTerms& terms) const {
  const int16_t count = load_packages(model);
  if (count == 0) throw CatalogueProblem(fmt::format("{} has no packages", model.name));
  const int16_t package = find_package(model, count, package_text);
  const std::string name = package_names(model, count)[static_cast<std::size_t>(package)];
  // The picks must be in place before the totals and payments are asked for, because the library
  // works those out from its current state.
  apply_picks(package, picks);
  // The limit also keeps the loop below inside the six slots: the fifth charge goes to charges[5],
  // the last one.
  if (terms.charges.size() > 5)
    throw UsageError("at most five --charge amounts (the destination charge is the sixth)");

  // The destination charge is the first of the six dealer local charges.
  double charges[6] = {};
  api_.VGETDESTCHARGE(line.number, &charges[0]);
  for (std::size_t i = 0; i < terms.charges.size(); ++i) charges[i + 1] = terms.charges[i];
  const double msrp = api_.GET_MSRP();
  const double* package_prices = api_.GET_PACKAGE_PRICES();
  const double package_price = package_prices != nullptr ? package_prices[package] : 0.0;
  const double options = api_.GET_OPTIONS_TOTAL(package);

  Json finance = Json::array();
  Json lease = Json::array();
  // Each finance and lease call writes the sum of the local charges here. All of them get the same
  // six charges, and the value left by the last call goes into the vehicle price.
  double locals = 0.0;
  // Finance figures are stored down payment by down payment with the terms in the order given, and
  // there is one lease figure for each down payment. The table at the end finds its cells by this
  // order.
  for (double down : terms.downs) {
    for (int term : terms.terms) {
      double tax = 0, financed = 0, payment = 0, total = 0, charge = 0;
      api_.SET_FINANCE_VALS(package, down, terms.trade, charges[0], charges[1], charges[2],
                            charges[3], charges[4], charges[5], terms.tax, terms.rate, term, &tax,
                            &financed, &payment, &total, &charge, &locals);
      finance.push_back({{"term", term},
                         {"down", down},
                         {"tax", tax},
                         {"total", total},
                         {"amount_financed", financed},
                         {"payment", payment},
                         {"finance_charge", charge}});
    }
    double tax = 0, payment = 0, gross = 0, charge = 0, rounded = 0, residual = 0;
    api_.SET_LEASE_VALS(package, down, terms.trade, charges[0], charges[1], charges[2], charges[3],
                        charges[4], charges[5], terms.tax, terms.lease_term, &tax, &payment, &gross,
                        &charge, &locals, &rounded, &residual);
    lease.push_back({{"term", terms.lease_term},
                     {"down", down},
                     {"monthly_tax", tax},
                     {"payment", payment},
                     {"rounded_payment", rounded},
                     {"gross_cap_cost", gross},
                     {"residual", residual},
                     {"lease_charge", charge}});
  }
  // The vehicle price is before tax and before any deduction: an MSRP of 20000, a package at 1500,
  // options of 800 and local charges of 600 make 22900.
  const double price = msrp + package_price + options + locals;
  refuse_unsound_quote(terms, price, finance, lease);
  if (json_) {
    emit(Json{
        {"line", line.name},
        {"model", model.name},
        {"package", {{"number", package}, {"name", name}}},
        {"picks", picks},
        {"price",
         {{"msrp", msrp},
          {"package", package_price},
          {"options", options},
          {"local_charges", locals},
          {"destination_charge", charges[0]},
          {"vehicle_price", price}}},
        {"terms", {{"tax_rate", terms.tax}, {"annual_rate", terms.rate}, {"trade", terms.trade}}},
        {"finance", finance},
        {"lease", lease}});
    return;
  }
  say("{} / package {}\n", model.name, name);
  say("  {:<28} {:>12}\n", "MSRP", money(msrp));
  say("  {:<28} {:>12}\n", "package " + name, money(package_price));
  say("  {:<28} {:>12}\n", "options selected", money(options));
  say("  {:<28} {:>12}   (destination {})\n", "dealer local charges", money(locals),
      money(charges[0]));
  say("  {:<28} {:>12}\n", "vehicle price", money(price));
  say("  tax {}%, annual rate {}%, trade-in {}\n\n", terms.tax, terms.rate, money(terms.trade));
  // front() needs at least one figure, so neither the terms nor the down payments may be empty;
  // run_velk refuses empty lists before it gets here. The details printed are those of the first
  // down payment and first term only.
  const Json& first = finance.front();
  say("Finance, {} months, {} down\n", first["term"].get<int>(),
      money(first["down"].get<double>()));
  say("  {:<28} {:>12}\n  {:<28} {:>12}\n  {:<28} {:>12}\n  {:<28} {:>12}\n  {:<28} {:>12}\n",
      "tax", money(first["tax"].get<double>()), "total with tax",
      money(first["total"].get<double>()), "amount financed",
      money(first["amount_financed"].get<double>()), "monthly payment",
      money(first["payment"].get<double>()), "finance charge",
      money(first["finance_charge"].get<double>()));
  const Json& one = lease.front();
  say("Lease, {} months, {} down\n", one["term"].get<int>(), money(one["down"].get<double>()));
  say("  {:<28} {:>12}\n  {:<28} {:>12}\n  {:<28} {:>12}\n  {:<28} {:>12}\n  {:<28} {:>12}\n",
      "residual value", money(one["residual"].get<double>()), "lease charge",
      money(one["lease_charge"].get<double>()), "monthly tax",
      money(one["monthly_tax"].get<double>()), "monthly payment with tax",
      money(one["payment"].get<double>()), "rounded payment",
      money(one["rounded_payment"].get<double>()));
  // A single pair of down payment and term has been shown in full above, so the table is printed
  // from two combinations on.
  if (terms.terms.size() * terms.downs.size() <= 1) return;
  say("\nMonthly finance payments (down payment by term)\n  {:>12}", "down");
  for (int term : terms.terms) say(" {:>10}", fmt::format("{} mo", term));
  say(" {:>12}\n", fmt::format("lease {} mo", terms.lease_term));
  for (std::size_t d = 0; d < terms.downs.size(); ++d) {
    say("  {:>12}", money(terms.downs[d]));
    for (std::size_t t = 0; t < terms.terms.size(); ++t) {
      // With terms 36, 48, 60 and down payments 0 and 1000, the figure for 1000 over 48 months is
      // at 1 * 3 + 1 = 4.
      say(" {:>10}", money(finance[d * terms.terms.size() + t]["payment"].get<double>()));
    }
    say(" {:>12}\n", money(lease[d]["payment"].get<double>()));
  }
}

}  // namespace velk::desk

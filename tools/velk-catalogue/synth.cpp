// The synthetic catalogue.
//
// Shapes: model lines spread over the three makes; about one line in five has no styles
// (STYLEFLAG F, models with a blank style code), the others 1 to 5 styles; 60 to 140 models
// per line; 3 to 6 packages per model with 7 to 17 options each, about half included ("X")
// and half optional ("O"), some optional ones with added options (COPTION) and price
// adjustments against another optional option of the package (OPTIONCC). Every model line has
// 8 to 14 colours with 70 shades each, every model 8 to 20 features and 8 specifications.
// Codes fill their fields and model codes are unique in the whole catalogue.
#include "synth.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "writer/catalogue_layout.h"
#include "writer/table_writer.h"

namespace velk::catalogue_tool {

namespace {

// A small deterministic generator (splitmix64), the same on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // Moves the state on by a fixed step and returns a mixed copy of it. Each draw depends on the
  // number of draws before it, so adding, dropping or moving one changes everything generated
  // afterwards.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A whole number from LO to HI, both included.
  int Range(int lo, int hi) {
    // HI must not be below LO: with HI = LO - 1, as for an index into an empty list, the divisor
    // would be 0. Range(1, 100) is the remainder by 100, plus 1.
    return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  // Chance(20) holds for the draws 1 to 20 out of 1 to 100; 0 never holds and 100 always does.
  bool Chance(int percent) { return Range(1, 100) <= percent; }
  template <typename T, std::size_t N>
  const T& Pick(const std::array<T, N>& items) {
    return items[static_cast<std::size_t>(Range(0, static_cast<int>(N) - 1))];
  }

 private:
  std::uint64_t state_;
};

constexpr char kDigits36[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// A code of WIDTH characters for N: a letter, then base-36 digits.
std::string code(std::size_t n, int width) {
  // Fills from the right, so code(37, 4) is "A011": 37 leaves the digit 1 and carries 1, which
  // gives the next 1. The letter takes what remains after WIDTH - 1 digits and wraps after 26, so
  // codes are distinct for N below 26 * 36^(WIDTH - 1): 33,696 for width 3 and 1,213,056 for width
  // 4.
  std::string out(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 1; --i) {
    out[static_cast<std::size_t>(i)] = kDigits36[n % 36];
    n /= 36;
  }
  out[0] = static_cast<char>('A' + n % 26);
  return out;
}

std::string money(double amount) {
  char text[32];
  // Two decimals are kept for whole and negative amounts too: -2 becomes "-2.00".
  std::snprintf(text, sizeof text, "%.2f", amount);
  return text;
}

constexpr std::array<const char*, 3> kMakes = {"VELK", "SORANTE", "BALDIVO"};
constexpr std::array<const char*, 12> kSyllables = {"Ar",  "den", "Cor", "via", "Tal", "ino",
                                                    "Ves", "tra", "Mon", "aro", "Sel", "ene"};
// Parallel to kStyleNames: ModelLine uses one index for both and draws it from a list of 0 to 7,
// so a new style must be added in all three places.
constexpr std::array<const char*, 8> kStyleCodes = {"2DR", "4DR", "WAG", "CPE",
                                                    "CNV", "VAN", "HBK", "SUV"};
constexpr std::array<const char*, 8> kStyleNames = {"2-door sedan", "4-door sedan", "Station wagon",
                                                    "Coupe",        "Convertible",  "Passenger van",
                                                    "Hatchback",    "Sport utility"};
constexpr std::array<const char*, 6> kTrims = {"Base", "L", "GL", "GLS", "Sport", "Limited"};
// Parallel to kPackageNames and indexed by a package's position in its model. Model makes at most
// 6 packages, which is the size of both arrays.
constexpr std::array<const char*, 6> kPackageCodes = {"1SA", "1SB", "1SC", "1SD", "1SE", "1SF"};
constexpr std::array<const char*, 6> kPackageNames = {"STD", "PLUS", "LUX", "SPRT", "TOUR", "PREM"};
// Repeats act as weights: a blank class comes up in 3 draws of 9, 'O' in 2, and the others in 1
// each.
constexpr std::array<char, 9> kClasses = {' ', ' ', ' ', 'O', 'O', 'P', 'T', 'W', 'R'};
constexpr std::array<const char*, 24> kWords = {
    "power",   "leather", "seats",  "with",    "heated",   "front",   "rear",  "window",
    "defrost", "alloy",   "wheels", "package", "includes", "premium", "sound", "system",
    "and",     "remote",  "entry",  "cruise",  "control",  "tinted",  "glass", "mirrors"};
constexpr std::array<const char*, 12> kColourWords = {
    "Silver", "Ocean Blue", "Ruby Red", "Forest Green", "Pearl White", "Onyx Black",
    "Sand",   "Copper",     "Graphite", "Sky Blue",     "Burgundy",    "Champagne"};
constexpr std::array<const char*, 4> kColourFinish = {"Metallic", "Deep", "Light", "Bright"};

// One row of a category table: the code that other records refer to, and its display text.
struct Category {
  const char* type;
  const char* text;
};
// The type codes here are the ones kSpecLabels refers to, so a label's type must have its row in
// this table.
constexpr std::array<Category, 5> kSpecCategories = {{{"E", "Engine"},
                                                      {"T", "Drivetrain"},
                                                      {"M", "Dimensions"},
                                                      {"C", "Capacities"},
                                                      {"S", "Safety"}}};
// Features() draws a category from these rows at random, independently of the feature's name.
constexpr std::array<Category, 5> kFeatureCategories = {{{"EXT", "Exterior"},
                                                         {"INT", "Interior"},
                                                         {"SAF", "Safety"},
                                                         {"MEC", "Mechanical"},
                                                         {"ENT", "Entertainment"}}};
struct SpecLabel {
  const char* label;
  const char* type;  // its specification category
};
// The position of a label is significant: it selects the case in SpecText, the pool in specs_, the
// first letter of the specification codes and the column in a MODEL record. Reordering or adding
// labels means changing SpecText as well.
constexpr std::array<SpecLabel, 8> kSpecLabels = {{{"Engine", "E"},
                                                   {"Horsepower", "E"},
                                                   {"Transmission", "T"},
                                                   {"Drive", "T"},
                                                   {"Overall length", "M"},
                                                   {"Wheelbase", "M"},
                                                   {"Fuel tank", "C"},
                                                   {"Air bags", "S"}}};
// ModelLine writes one value per label, in this order, after the T or F style flag. The size of
// this array also sets the layout of MODELLIN, so a new label needs a new value there.
constexpr std::array<const char*, 6> kProfileLabels = {
    "Base price from", "Base price to", "Engines", "Transmissions", "Fuel economy", "Warranty"};

// Words up to LENGTH characters (20 to 400), ending in a full stop.
constexpr std::array<const char*, 20> kOptionNames = {"Power sunroof",
                                                      "Leather seating surfaces",
                                                      "Premium sound system",
                                                      "Alloy wheels",
                                                      "Cruise control",
                                                      "Heated front seats",
                                                      "Navigation system",
                                                      "Towing package",
                                                      "Roof rack",
                                                      "Tinted glass",
                                                      "Remote keyless entry",
                                                      "Rear spoiler",
                                                      "Fog lamps",
                                                      "CD changer",
                                                      "Anti-lock brakes",
                                                      "Side air bags",
                                                      "Traction control",
                                                      "Automatic climate control",
                                                      "Power driver seat",
                                                      "Metallic paint"};
constexpr std::array<const char*, 12> kFeatureNames = {
    "Halogen headlamps", "Dual outside mirrors",  "Tilt steering column",
    "Cloth upholstery",  "Intermittent wipers",   "Child safety locks",
    "Crumple zones",     "Power steering",        "Independent suspension",
    "AM/FM stereo",      "Rear window defroster", "Body side moldings"};

// TITLE, then words, LENGTH characters in all (20 to 400), ending in a full stop.
std::string sentence(Random& random, const char* title, std::size_t length) {
  std::string text = title;
  text += ':';
  // Adds whole words until the text is at least LENGTH long; the resize below then cuts the
  // excess, possibly within a word. LENGTH must be at least 2, so that a character is left before
  // the full stop.
  while (text.size() < length) {
    text += ' ';
    text += random.Pick(kWords);
  }
  // One place is kept for the full stop. A title longer than LENGTH is cut too: "Automatic climate
  // control" at 20 characters becomes "Automatic climate c.".
  text.resize(length - 1);
  // A cut just after a space or the colon would leave it before the full stop; a letter put in its
  // place keeps the length unchanged.
  if (text.back() == ' ' || text.back() == ':') text.back() = 's';
  text += '.';
  return text;
}

// The tables being written, by name.
class Tables {
 public:
  bool Make(const writer::TableDef& def, std::string* error) {
    auto table = std::make_unique<writer::TableWriter>();
    // The writer is filled in through the pointer and joins the map only when its layout was
    // accepted.
    const writer::Status status = writer::TableWriter::Make(def, table.get());
    if (!status.ok()) {
      *error = status.message();
      return false;
    }
    // A fixed date keeps the output independent of the day on which it is generated.
    table->set_update_date({2026, 1, 1});
    tables_[def.name] = std::move(table);
    return true;
  }
  // Adds a record to TABLE; remembers the first failure.
  void Add(const std::string& table, const std::vector<std::string>& values) {
    // After a failure further records are dropped, so the generating code can call Add without
    // checking; Write reports the error at the end.
    if (!status_.ok()) return;
    // TABLE must have been given to Make before: at() throws for an unknown name.
    status_ = tables_.at(table)->Add(std::span<const std::string>(values));
  }
  bool Write(const std::filesystem::path& folder, std::string* error) {
    // The map is ordered, so tables are written in order of name. A failure kept from Add means
    // that no table is written, and a failure here stops the ones that follow.
    for (auto& [name, table] : tables_) {
      if (status_.ok()) status_ = table->Write(folder);
    }
    if (!status_.ok()) *error = status_.message();
    return status_.ok();
  }

 private:
  std::map<std::string, std::unique_ptr<writer::TableWriter>> tables_;
  writer::Status status_;
};

// An option as kept in options_, where packages refer to it by index.
struct Option {
  std::string code;
  char type_class;
};

class Synthesizer {
 public:
  // The seed depends on the scale alone, so a scale repeats its own sequence and differs from the
  // others. TABLES is held by reference and must outlive this object.
  Synthesizer(int scale, Tables& tables)
      : scale_(scale), random_(0x5EED0000u + scale), out_(tables) {}

  void Run() {
    // The four steps after this one fill the pools that ModelLine draws from, so they must come
    // before the loop: an empty options_ would make its Range call divide by zero.
    LabelsAndCategories();
    Options();
    Colours();
    Features();
    Specifications();
    const int lines = 10 * scale_;
    for (int line = 0; line < lines; ++line) ModelLine(line);
    out_.Add("CONFIG", {"T", "T", "T"});
  }

 private:
  void LabelsAndCategories() {
    for (std::size_t i = 0; i < kProfileLabels.size(); ++i) {
      out_.Add("MODLILAB", {Seq(i), kProfileLabels[i]});
    }
    for (std::size_t i = 0; i < kSpecLabels.size(); ++i) {
      out_.Add("MODELLAB", {Seq(i), kSpecLabels[i].label});
    }
    for (const auto& category : kSpecCategories)
      out_.Add("SPEC_CAT", {category.type, category.text});
    for (const auto& category : kFeatureCategories)
      out_.Add("FEAT_CAT", {category.type, category.text});
  }

  static std::string Seq(std::size_t i) {
    char text[8];
    // Numbers count from 1 and are padded to three digits: index 0 gives "001".
    std::snprintf(text, sizeof text, "%03zu", i + 1);
    return text;
  }

  void Options() {
    // At the largest scale, 500, this is 300,000 options, well within the 1,213,056 codes of width
    // 4.
    const std::size_t count = 600 * static_cast<std::size_t>(scale_);
    for (std::size_t i = 0; i < count; ++i) {
      // The braces fix the order of evaluation, and the class is drawn before the text below.
      Option option{code(i, 4), random_.Pick(kClasses)};
      options_.push_back(option);
      out_.Add("OPTION", {option.code, std::string(1, option.type_class),
                          sentence(random_, random_.Pick(kOptionNames),
                                   static_cast<std::size_t>(random_.Range(20, 400)))});
    }
  }

  void Colours() {
    // Scale 1 gives 44 colours, more than the 14 a model line can take. At scale 500 there are
    // 2,040, so the codes keep the letter C.
    const std::size_t count = 40 + 4 * static_cast<std::size_t>(scale_);
    for (std::size_t i = 0; i < count; ++i) {
      // 46656 is 36^3, the count of codes under one letter, so adding twice that starts at the
      // third letter.
      colours_.push_back(code(i + 2 * 46656, 4));  // codes from "C000" on
      out_.Add("COLOR", {colours_.back(), std::string(random_.Pick(kColourFinish)) + " " +
                                              random_.Pick(kColourWords)});
    }
  }

  void Features() {
    // At scale 500 this gives 30,100 features, still below the 46,656 codes that the letter F
    // holds.
    const std::size_t count = 100 + 60 * static_cast<std::size_t>(scale_);
    for (std::size_t i = 0; i < count; ++i) {
      features_.push_back(code(i + 5 * 46656, 4));  // codes from "F000" on
      const Category& category = random_.Pick(kFeatureCategories);
      out_.Add("FEATTEXT", {features_.back(), category.type,
                            sentence(random_, random_.Pick(kFeatureNames),
                                     static_cast<std::size_t>(random_.Range(20, 100)))});
    }
  }

  void Specifications() {
    // At most 10,000 per label, far below the 36^4 codes under one letter, so the ranges of two
    // labels cannot meet.
    const int per_label = 20 * scale_;
    for (std::size_t label = 0; label < kSpecLabels.size(); ++label) {
      for (int i = 0; i < per_label; ++i) {
        // Codes of label L start with the L-th letter: "A0000", "B0000", ...
        std::string spec = code(label * 36 * 36 * 36 * 36 + static_cast<std::size_t>(i), 5);
        // The pool keeps the code for Model to pick from, while the text goes to the SPEC table
        // alone.
        specs_[label].push_back(spec);
        out_.Add("SPEC", {spec, kSpecLabels[label].type, SpecText(label)});
      }
    }
  }

  std::string SpecText(std::size_t label) {
    char text[128];
    // The cases follow the positions in kSpecLabels; the last label, "Air bags", falls to the
    // default.
    switch (label) {
      case 0:
        // Doubling a draw of 2 to 4 keeps the cylinder count even: 4, 6 or 8.
        std::snprintf(text, sizeof text, "%d.%d litre %d-cylinder", random_.Range(1, 5),
                      random_.Range(0, 9), 2 * random_.Range(2, 4));
        break;
      case 1:
        std::snprintf(text, sizeof text, "%d hp at %d rpm", random_.Range(90, 420),
                      100 * random_.Range(45, 65));
        break;
      case 2:
        std::snprintf(text, sizeof text, "%d-speed %s", random_.Range(4, 8),
                      random_.Chance(60) ? "automatic" : "manual");
        break;
      case 3:
        std::snprintf(text, sizeof text, "%s",
                      random_.Chance(50) ? "Front-wheel drive" : "All-wheel drive");
        break;
      case 4:
      case 5:
        // Overall length and wheelbase share one range and are drawn independently of each other.
        std::snprintf(text, sizeof text, "%d.%d in", random_.Range(95, 210), random_.Range(0, 9));
        break;
      case 6:
        std::snprintf(text, sizeof text, "%d.%d gal", random_.Range(11, 26), random_.Range(0, 9));
        break;
      default:
        std::snprintf(text, sizeof text, "Front and side, %d total", random_.Range(2, 10));
        break;
    }
    return text;
  }

  std::string LineName() {
    // Two syllables, possibly the same one twice, are joined with a single capital: "den" and
    // "Cor" give "Dencor". There are 144 combinations, so names can repeat between lines; the line
    // code tells them apart.
    std::string name = random_.Pick(kSyllables);
    std::string second = random_.Pick(kSyllables);
    for (char& c : second) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name + second;
  }

  void ModelLine(int index) {
    // Width 3 has room for 33,696 lines, and the largest scale makes 5,000.
    const std::string line = code(static_cast<std::size_t>(index), 3);
    const std::string name = LineName();
    const bool styled = !random_.Chance(20);
    std::vector<std::size_t> styles;
    if (styled) {
      std::vector<std::size_t> all = {0, 1, 2, 3, 4, 5, 6, 7};
      // Draws 1 to 5 different styles by removing each picked index from the list, so a line
      // cannot get the same style twice.
      const int count = random_.Range(1, 5);
      for (int i = 0; i < count; ++i) {
        const std::size_t at =
            static_cast<std::size_t>(random_.Range(0, static_cast<int>(all.size()) - 1));
        styles.push_back(all[at]);
        all.erase(all.begin() + static_cast<std::ptrdiff_t>(at));
      }
      // Sorting puts the records in the order of kStyleCodes rather than in the order drawn.
      std::sort(styles.begin(), styles.end());
      for (std::size_t style : styles)
        out_.Add("STYLE", {line, kStyleCodes[style], kStyleNames[style]});
    }
    // The options this line's packages draw on.
    std::vector<std::size_t> line_options;
    line_options.reserve(80);
    for (int i = 0; i < 80; ++i) {
      line_options.push_back(
          static_cast<std::size_t>(random_.Range(0, static_cast<int>(options_.size()) - 1)));
    }
    // The 80 draws may repeat an option. unique drops only adjacent repeats, so the sort must come
    // first; the list can end up shorter than 80, and Package relies on its entries being
    // distinct.
    std::sort(line_options.begin(), line_options.end());
    line_options.erase(std::unique(line_options.begin(), line_options.end()), line_options.end());

    const int models = random_.Range(60, 140);
    const double base = 1000.0 * random_.Range(12, 45);
    // Start values beyond the possible prices, which run from 12,000 to 70,000, so the first model
    // replaces both.
    double low = 1e12;
    double high = 0;
    for (int m = 0; m < models; ++m) {
      const std::string style =
          styled ? kStyleCodes[styles[static_cast<std::size_t>(m) % styles.size()]] : "   ";
      const double msrp = base + 10.0 * random_.Range(0, 2500);
      low = std::min(low, msrp);
      high = std::max(high, msrp);
      Model(line, name, style, msrp, line_options);
    }
    // The record comes after the models because its price range is known only then. Makes take
    // turns by line index: 0, 1, 2, then 0 again.
    std::vector<std::string> record = {kMakes[static_cast<std::size_t>(index) % kMakes.size()],
                                       line,
                                       name,
                                       styled ? "T" : "F",
                                       money(low),
                                       money(high)};
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d to %d.%d litre", random_.Range(1, 2),
                  random_.Range(0, 9), random_.Range(3, 5), random_.Range(0, 9));
    record.emplace_back(text);
    record.emplace_back(random_.Chance(50) ? "5-speed manual, 4-speed automatic"
                                           : "6-speed automatic");
    std::snprintf(text, sizeof text, "%d city / %d highway mpg", random_.Range(14, 30),
                  random_.Range(22, 42));
    record.emplace_back(text);
    record.emplace_back(random_.Chance(50) ? "3 years / 36,000 miles" : "5 years / 60,000 miles");
    record.push_back(money(5.0 * random_.Range(60, 190)));
    record.push_back(line + ".BMP");
    out_.Add("MODELLIN", record);

    // A copy, so that taking a colour out keeps it from being drawn twice for this line while
    // other lines still have the full list.
    std::vector<std::string> colours = colours_;
    const int colour_count = random_.Range(8, 14);
    for (int c = 0; c < colour_count && !colours.empty(); ++c) {
      const std::size_t at =
          static_cast<std::size_t>(random_.Range(0, static_cast<int>(colours.size()) - 1));
      Colour(line, colours[at]);
      colours.erase(colours.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }

  void Colour(const std::string& line, const std::string& colour) {
    std::vector<std::string> record = {line, colour};
    const int rgb[3] = {random_.Range(0, 255), random_.Range(0, 255), random_.Range(0, 255)};
    for (int channel = 0; channel < 3; ++channel) {
      // All shades of one channel are written before the next channel starts, which gives three
      // runs of kColourShades columns.
      for (int e = 0; e < writer::kColourShades; ++e) {
        // From a dark shade of the colour to a light one.
        const int value = rgb[channel] * (30 + e) / 99 + (255 - rgb[channel]) * e / 200;
        record.push_back(std::to_string(std::clamp(value, 0, 255)));
      }
    }
    out_.Add("COLORM", record);
  }

  void Model(const std::string& line, const std::string& line_name, const std::string& style,
             double msrp, const std::vector<std::size_t>& line_options) {
    // The counter runs on across model lines, which makes the code unique in the catalogue and not
    // just within its line. At most 5,000 lines of 140 models, 700,000 in all, fit in width 4.
    const std::string model = code(next_model_++, 4);
    std::string name = line_name + " " + random_.Pick(kTrims);
    // Three blanks stand for a model without a style, as passed by ModelLine, and add nothing to
    // the name.
    if (style != "   ") name += " " + style;
    std::vector<std::string> record = {line,
                                       style,
                                       model,
                                       name,
                                       money(msrp),
                                       money(0.5 * random_.Range(90, 130)),
                                       money(0.5 * random_.Range(100, 120)),
                                       money(0.5 * random_.Range(80, 100))};
    for (std::size_t label = 0; label < kSpecLabels.size(); ++label) {
      const auto& pool = specs_[label];
      // About one specification in twenty is left empty; the empty string still takes its place,
      // so the following columns stay under their own labels.
      record.push_back(random_.Chance(5) ? std::string()
                                         : pool[static_cast<std::size_t>(random_.Range(
                                               0, static_cast<int>(pool.size()) - 1))]);
    }
    out_.Add("MODEL", record);

    const int packages = random_.Range(3, 6);
    for (int p = 0; p < packages; ++p) Package(model, static_cast<std::size_t>(p), line_options);

    // Works on a copy that shrinks with each pick, so a model is not linked to the same feature
    // twice.
    std::vector<std::string> features = features_;
    const int feature_count = random_.Range(8, 20);
    for (int f = 0; f < feature_count && !features.empty(); ++f) {
      const std::size_t at =
          static_cast<std::size_t>(random_.Range(0, static_cast<int>(features.size()) - 1));
      out_.Add("FEATLINK", {model, features[at]});
      features.erase(features.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }

  void Package(const std::string& model, std::size_t index,
               const std::vector<std::size_t>& line_options) {
    const std::string package = kPackageCodes[index];
    // Prices run from 500 to 6,000 in steps of 25. The second amount below is at most a fifth of
    // the price: for 500, 500 / 125 = 4, so it is 0 to 100.
    const int price = 25 * random_.Range(20, 240);
    out_.Add("OPTIONP", {model, package, kPackageNames[index], money(price),
                         money(25.0 * random_.Range(0, price / 125))});
    // Distinct options of the line, some included, the rest optional.
    std::vector<std::size_t> chosen;
    // After the draws below, pool holds just the line's options that are not in this package; the
    // added options further down are taken from that rest.
    std::vector<std::size_t> pool = line_options;
    // The limit matters because each pick removes an entry, and a draw from an empty pool would
    // divide by zero.
    const int count = std::min(random_.Range(7, 17), static_cast<int>(pool.size()));
    for (int i = 0; i < count; ++i) {
      const std::size_t at =
          static_cast<std::size_t>(random_.Range(0, static_cast<int>(pool.size()) - 1));
      chosen.push_back(pool[at]);
      pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
    }
    std::vector<std::string> optional;
    for (std::size_t option : chosen) {
      const std::string& opt = options_[option].code;
      if (random_.Chance(50)) {
        // Included options get the amount -2 in about 70 percent of cases and 0 otherwise. They
        // skip the rest of the loop, so they get no added options or price adjustments.
        out_.Add("POPTION", {model, package, opt, money(random_.Chance(70) ? -2 : 0), "X"});
        continue;
      }
      // About one optional option in twenty gets the amount -1; the others cost 50 to 2,500 in
      // steps of 5.
      const double price_of = random_.Chance(5) ? -1 : 5.0 * random_.Range(10, 500);
      out_.Add("POPTION", {model, package, opt, money(price_of), "O"});
      optional.push_back(opt);
      if (random_.Chance(15) && !pool.empty()) {
        const int added = random_.Range(1, 2);
        for (int a = 0; a < added && !pool.empty(); ++a) {
          const std::size_t at =
              static_cast<std::size_t>(random_.Range(0, static_cast<int>(pool.size()) - 1));
          out_.Add("COPTION", {model, package, opt, options_[pool[at]].code,
                               money(5.0 * random_.Range(5, 160))});
          // Removing the option keeps it from being added again anywhere in this package, under
          // this or another option.
          pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
        }
      }
    }
    // Price adjustments between the optional options of the package.
    for (const std::string& opt : optional) {
      // An adjustment needs a second optional option to refer to. With fewer than two the test
      // ends before Chance, so no draw is used up.
      if (optional.size() < 2 || !random_.Chance(10)) continue;
      const int adjustments = random_.Range(1, 2);
      for (int a = 0; a < adjustments; ++a) {
        const std::string& target = optional[static_cast<std::size_t>(
            random_.Range(0, static_cast<int>(optional.size()) - 1))];
        // An option drawn against itself is skipped without a new draw, so an option may end up
        // with fewer adjustments than were drawn for it.
        if (target == opt) continue;
        out_.Add("OPTIONCC", {model, package, opt, target, money(-5.0 * random_.Range(5, 80))});
      }
    }
  }

  int scale_;
  Random random_;
  Tables& out_;
  std::vector<Option> options_;
  std::vector<std::string> colours_;
  std::vector<std::string> features_;
  // Indexed by label position, like kSpecLabels; each pool holds the codes of that label's
  // specifications.
  std::array<std::vector<std::string>, kSpecLabels.size()> specs_;
  std::size_t next_model_ = 0;
};

}  // namespace

bool write_synthetic_catalogue(int scale, const std::filesystem::path& folder, std::string* error) {
  // Checked before a table is made. The upper limit keeps the generated codes within their widths,
  // and a scale of 0 would leave the option pool empty.
  if (scale < 1 || scale > kMaxScale) {
    *error = "the scale is 1 to " + std::to_string(kMaxScale);
    return false;
  }
  Tables tables;
  // Tables are all made before the first record, since Add expects them to exist. MODELLIN and
  // MODEL have columns that depend on the number of labels, so their layouts are built here from
  // the same arrays that fill the records.
  for (const auto& [name, def] : writer::catalogue_tables()) {
    const writer::TableDef layout = name == "MODELLIN"
                                        ? writer::model_line_table(kProfileLabels.size())
                                    : name == "MODEL" ? writer::model_table(kSpecLabels.size())
                                                      : def;
    if (!tables.Make(layout, error)) return false;
  }
  // Run returns nothing: a record that was refused is remembered in tables and comes out as the
  // error of Write.
  Synthesizer(scale, tables).Run();
  return tables.Write(folder, error);
}

}  // namespace velk::catalogue_tool

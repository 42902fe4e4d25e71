// The desk's subcommands over a loaded library: each reads through the exported routines,
// prints text or JSON, and reports a bad model line, model or package as a usage error.
#ifndef VELK_TOOLS_VELK_DESK_H
#define VELK_TOOLS_VELK_DESK_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "host.h"
#include "text_encoding.h"

namespace velk::desk {

using Json = nlohmann::ordered_json;

// A command line that names something the catalogue does not have (exit status 2).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The catalogue cannot answer what was asked (exit status 1).
class CatalogueProblem : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A zero-filled host buffer of SIZE bytes and its terminator (the library writes without a length).
std::vector<char> host_buffer(std::size_t size);
// TEXT with its letters in lower case, for the desk's case-insensitive name matching.
std::string lower(std::string_view text);

// The records of a host text ("|" ends each record) and the fields of one (tab-separated).
std::vector<std::string> split_records(std::string_view text);
std::vector<std::string> split_fields(std::string_view record);

// Amounts below this magnitude are shown with their cents; a quote refuses any other.
inline constexpr double kLargestShownAmount = 1e13;
// Whether AMOUNT is finite and below kLargestShownAmount in magnitude.
bool showable(double amount);
// An amount with thousands commas and cents ("21,590.00", "-45.00"); "-" when not showable.
std::string money(double amount);
// A number as a range in a message says it: a whole one with thousands commas ("10,000,000").
std::string plain_number(double number);

// A model line as the desk names it.
struct Line {
  int16_t number = 0;
  std::string name;     // make and model line name ("Velk Calvora")
  std::string prices;   // base price range text
  std::string picture;  // picture name
};

// A model: its numbers in the model style table and its listing.
struct Model {
  int16_t line = 0;
  int16_t style = 0;
  int16_t number = 0;
  std::string style_name;  // empty for a model line without styles
  std::string name;
  std::string price;  // price text
};

// What the subcommands share: the library's routines, the output form and the code page of the
// catalogue's texts, which the library hands over as stored and the desk prints as UTF-8.
class Desk {
 public:
  Desk(const Api& api, bool json, const text::TextCodec& codec)
      : api_(api), json_(json), codec_(codec) {}
  // A desk whose answers are the JSON of --json, kept in ANSWER instead of printed.
  Desk(const Api& api, Json& answer, const text::TextCodec& codec)
      : api_(api), json_(true), answer_(&answer), codec_(codec) {}

  // The model lines (IGETMODELLINES).
  std::vector<Line> lines() const;
  // The models of a model line, style by style.
  std::vector<Model> models(int16_t line) const;
  // LINE as a number or a case-insensitive unique prefix of its name.
  Line find_line(std::string_view text) const;
  // MODEL as a model number of STYLE or a prefix of a model's name (any style).
  Model find_model(const Line& line, std::string_view text, int16_t style) const;

  void print_lines() const;
  void print_models(const Line& line) const;
  void print_profile(const Line& line) const;
  void print_specs(const Line& line, const Model& model) const;
  void print_features(const Line& line, const Model& model) const;
  void print_colours(const Line& line) const;
  void print_packages(const Line& line, const Model& model) const;

  // The option menu of a package after the picks (menu item numbers, in order).
  void print_options(const Line& line, const Model& model, std::string_view package,
                     const std::vector<int>& picks, bool explain) const;

  // The finance and lease figures of a package with its picks.
  struct QuoteTerms {
    double tax = 6.0;                   // percent
    double rate = 7.9;                  // annual percent
    std::vector<int> terms = {60};      // finance terms, months
    int lease_term = 36;                // months
    std::vector<double> downs = {0.0};  // down payments
    double trade = 0.0;                 // trade-in allowance
    std::vector<double> charges;        // dealer local charges (at most 5 beyond destination)
  };
  void print_quote(const Line& line, const Model& model, std::string_view package,
                   const std::vector<int>& picks, const QuoteTerms& terms) const;

  // Loads the model's packages afresh (no picks from an earlier load); the package count.
  int16_t load_packages(const Model& model) const;
  // PACKAGE as a number or a case-insensitive prefix of a package name of the loaded model.
  int16_t find_package(const Model& model, int16_t count, std::string_view package) const;

 private:
  // Applies the picks (menu item numbers) to the loaded package through the host menu.
  void apply_picks(int16_t package, const std::vector<int>& picks) const;
  // The package names of the loaded model.
  std::vector<std::string> package_names(const Model& model, int16_t count) const;

  // Prints JSON, its texts converted to UTF-8.
  void emit(const Json& json) const;
  // Prints a line of text made of catalogue bytes and the desk's own ASCII, as UTF-8. The
  // padding is done on the stored bytes, one character each, so columns stay aligned.
  template <class... Args>
  void say(fmt::format_string<Args...> format, Args&&... args) const {
    write(fmt::format(format, std::forward<Args>(args)...));
  }
  void write(std::string_view bytes) const;

  const Api& api_;
  bool json_;
  Json* answer_ = nullptr;  // where emit() keeps the answer; null: printed
  const text::TextCodec& codec_;
};

}  // namespace velk::desk

#endif  // VELK_TOOLS_VELK_DESK_H

// The listing subcommands: model lines, models, profile, specifications, features, colours.
#include "desk.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/core.h>

namespace velk::desk {

namespace {

// Both sides are lowered first, so "vel" fits "Velk Calvora". An empty prefix fits any text.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return lower(text).starts_with(lower(prefix));
}

// An empty text is not a number, so it goes on to the name matching of find_line and find_model. A
// sign or a blank also makes the answer false: "-1" is treated as a name.
bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    // The cast is needed because isdigit is undefined for a negative char, which a catalogue byte
    // above 127 can be.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

// The texts of a string array of COUNT entries, freed afterwards with KILL_CHAR_ARRAY.
std::vector<std::string> take_strings(const Api& api, char** array, int16_t count) {
  // The texts are copied before the array is released, so the result outlives it. A null slot
  // becomes an empty text rather than being skipped, which keeps the indexes in step with the
  // library's numbering.
  std::vector<std::string> texts;
  if (array == nullptr) return texts;
  for (int16_t i = 0; i < count; ++i) texts.emplace_back(array[i] != nullptr ? array[i] : "");
  // The array pointer is this function's own copy, so the caller's pointer is not reset and must
  // not be used again after the call.
  api.KILL_CHAR_ARRAY(&array, count);
  return texts;
}

// The number of texts before the closing null slot of a string array.
int16_t string_count(char** array) {
  // Counts up to the first null slot; a null array counts as 0. The array must be closed by a null
  // slot, or the loop runs past its end.
  int16_t n = 0;
  while (array != nullptr && array[n] != nullptr) ++n;
  return n;
}

// Each choice starts on a new line of its own, so the list can follow directly after the colon of
// an error message. No choices give an empty text.
std::string choice_list(const std::vector<std::string>& choices) {
  std::string text;
  for (const std::string& choice : choices) text += "\n  " + choice;
  return text;
}

// Whether standard output is a terminal that shows 24-bit colour, and the user has not asked
// for no colour (NO_COLOR set and not empty).
bool true_colour_terminal() {
  const char* no_colour = std::getenv("NO_COLOR");
  if (no_colour != nullptr && *no_colour != '\0') return false;
  // The two COLORTERM values are compared exactly, and output sent to a pipe or a file fails the
  // isatty test, so no escape sequences end up there.
  const char* colour = std::getenv("COLORTERM");
  return isatty(STDOUT_FILENO) != 0 && colour != nullptr &&
         (std::strcmp(colour, "truecolor") == 0 || std::strcmp(colour, "24bit") == 0);
}

// The columns a line of output may fill: $COLUMNS when it is a positive number, else the
// width of the terminal on standard output, else 80.
int output_width() {
  if (const char* columns = std::getenv("COLUMNS")) {
    const std::string_view text(columns);
    int width = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
    // The whole value must be a number: "120" is taken, while "120x", "0", "-5" and a value too
    // large for an int fall through to the terminal's own width.
    if (error == std::errc() && end == text.data() + text.size() && width > 0) return width;
  }
  winsize size{};
  // A terminal may answer with a width of 0 when it does not know its size; that is passed over in
  // favour of 80.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// How many cells of WIDTH columns each fit on a line after INDENT columns (one at least).
int cells_per_line(int line_width, int indent, int width) {
  // With 80 columns, an indent of 9 and cells of 12, (80 - 9) / 12 gives 5 cells. On a very narrow
  // line the division gives 0 or less, and the lower bound of 1 keeps the callers' loops advancing
  // and their remainder by this number defined.
  return std::max(1, (line_width - indent) / width);
}

}  // namespace

std::vector<char> host_buffer(std::size_t size) {
  // The extra byte means that even a size of 0 gives a valid pointer to an empty text. Callers
  // read the buffer back as a C string, so a routine that writes nothing yields no records.
  return std::vector<char>(size + 1, '\0');
}

std::string lower(std::string_view text) {
  std::string out(text);
  // Works byte by byte through the C locale's tolower. The cast to unsigned char keeps bytes above
  // 127 from reaching tolower as negative values, which is undefined.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The bar ends a record rather than separating two, so "a|b|" gives "a" and "b" with no empty
// third. "a||b" does keep its empty middle record, and an empty text gives no records at all.
std::vector<std::string> split_records(std::string_view text) {
  std::vector<std::string> records;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('|', at);
    if (end == std::string_view::npos) {
      records.emplace_back(text.substr(at));  // a record the library did not end
      break;
    }
    records.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return records;
}

// Tabs separate fields here, unlike the bar that ends a record, so there is one field more than
// there are tabs: "a\t" gives "a" and an empty field. The result has at least one field even for
// an empty record, so callers may read fields[0] unchecked.
std::vector<std::string> split_fields(std::string_view record) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = record.find('\t', at);
    // When the tab is the last byte, at equals the record's size; substr allows that and gives an
    // empty field.
    fields.emplace_back(record.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return fields;
}

bool showable(double amount) {
  // The limit itself is excluded, and so are infinities and NaN. money and plain_number rely on
  // this test before they convert to an integer.
  return std::isfinite(amount) && std::fabs(amount) < kLargestShownAmount;
}

std::string plain_number(double number) {
  if (!showable(number)) return "-";
  const auto whole = static_cast<long long>(number);
  // A number that changes when cut to an integer has a fraction and is printed in its shortest
  // exact form without commas, such as 7.9.
  if (static_cast<double>(whole) != number) return fmt::format("{}", number);
  const std::string digits = std::to_string(whole < 0 ? -whole : whole);
  std::string text = whole < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three. For 10000000,
    // with 8 digits, that is at i = 2 (6 left) and i = 5 (3 left), giving "10,000,000". The test i
    // > 0 prevents a leading comma for lengths such as 3 or 6.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string money(double amount) {
  // Beyond the shown range the cents are no longer whole in a double, and the conversion to
  // an integer would not be defined.
  if (!showable(amount)) return "-";
  const bool negative = amount < 0;
  // Rounding the magnitude to whole cents first lets a carry reach the units: 19.999 becomes 2000
  // cents and prints as "20.00". The sign is kept aside and put back in front, so the division and
  // remainder below work on a number that is not negative.
  const auto cents = static_cast<long long>(std::llround(std::fabs(amount) * 100.0));
  const std::string digits = std::to_string(cents / 100);
  std::string whole;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) whole += ',';
    whole += digits[i];
  }
  // The cents are padded to two digits, so 2159005 cents print as "21,590.05" and not "21,590.5".
  return fmt::format("{}{}.{:02}", negative ? "-" : "", whole, cents % 100);
}

namespace {

// JSON with every string (keys too) converted by CODEC.
Json converted(const Json& json, const text::TextCodec& codec) {
  // Recurses through arrays and objects and returns a new value, leaving the input as it was.
  // Numbers, booleans and nulls have no text and are returned unchanged by the last line. Objects
  // are rebuilt in their own order, since Json is the ordered kind.
  if (json.is_string()) return codec.to_utf8(json.get_ref<const std::string&>());
  if (json.is_array()) {
    Json out = Json::array();
    for (const Json& item : json) out.push_back(converted(item, codec));
    return out;
  }
  if (json.is_object()) {
    Json out = Json::object();
    for (const auto& item : json.items())
      out[codec.to_utf8(item.key())] = converted(item.value(), codec);
    return out;
  }
  return json;
}

}  // namespace

void Desk::emit(const Json& json) const {
  if (api_.GET_ENGINE_STATUS() != 0) return;  // no answer: the caller reports the failure
  // With an answer object set, the converted JSON is stored there and nothing goes to standard
  // output. When the status test above returns early, the answer keeps whatever it held before.
  if (answer_ != nullptr) {
    *answer_ = converted(json, codec_);
    return;
  }
  // The conversion gives UTF-8; the replacing dump is a second guard, so that no catalogue
  // byte can make the output fail.
  const std::string text =
      converted(json, codec_).dump(2, ' ', false, Json::error_handler_t::replace);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

void Desk::write(std::string_view bytes) const {
  // The conversion happens after all padding has been applied, so the stored bytes must not be
  // converted earlier by a caller, or they would be converted twice.
  const std::string text = codec_.to_utf8(bytes);
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// ---- Model lines and models ----------------------------------------------------------------

std::vector<Line> Desk::lines() const {
  const int16_t count = api_.GET_NUM_MODEL_LINE_RECORDS();
  // The buffer has to be sized from the record count before the call, because IGETMODELLINES is
  // given no length. A negative count is treated as 0, since converting it to size_t would ask for
  // an enormous buffer.
  std::vector<char> buffer = host_buffer(static_cast<std::size_t>(std::max<int16_t>(count, 0)) *
                                         VELK_MODEL_LINE_RECORD_MAX);
  const int16_t n = api_.IGETMODELLINES(buffer.data());
  std::vector<Line> lines;
  const std::vector<std::string> records = split_records(buffer.data());
  // The loop stops at the smaller of the returned count and the records actually found in the
  // text, so a disagreement between the two cannot index past the list.
  for (int16_t i = 0; i < n && i < static_cast<int16_t>(records.size()); ++i) {
    const std::vector<std::string> fields = split_fields(records[i]);
    Line line;
    // The number is the position in the host's list. find_line depends on this when it uses a
    // typed number as an index into the result.
    line.number = i;
    line.name = fields.empty() ? "" : fields[0];
    if (fields.size() > 1) {
      line.prices = fields[1];
      while (!line.prices.empty() && line.prices.back() == ' ') line.prices.pop_back();
    }
    if (fields.size() > 2) line.picture = fields[2];
    lines.push_back(std::move(line));
  }
  return lines;
}

// Builds one flat list, ordered by style and then by model number within the style. print_models
// relies on that order for its grouping, and find_model on it for which exact match comes first.
std::vector<Model> Desk::models(int16_t line) const {
  std::vector<Model> models;
  char** style_array = api_.GET_STYLE_STRS(line);
  // The count must be taken before take_strings releases the array, because GET_STYLE_STRS is
  // given no place to return one.
  const int16_t style_count = string_count(style_array);
  std::vector<std::string> styles = take_strings(api_, style_array, style_count);
  // A model line without styles has its models in the blank style 0.
  const int16_t styles_to_list = std::max<int16_t>(style_count, 1);
  for (int16_t style = 0; style < styles_to_list; ++style) {
    std::vector<std::string> names;
    std::vector<std::string> prices;
    if (style == 0) {
      // Style 0 is what the host sees: IGETMODELS.
      int16_t count = 0;
      char** probe = api_.GET_MODEL_STRS(line, 0, &count);
      // The names are fetched only for their count, which sizes the buffer for IGETMODELS; the
      // copied texts are dropped and the array is released.
      take_strings(api_, probe, count);
      std::vector<char> buffer = host_buffer(static_cast<std::size_t>(std::max<int16_t>(count, 0)) *
                                             VELK_MODEL_RECORD_MAX);
      const int16_t n = api_.IGETMODELS(line, buffer.data());
      const std::vector<std::string> records = split_records(buffer.data());
      // Names and prices are added in pairs here, so both lists have the same length for style 0.
      // A record without a second field gets an empty price.
      for (int16_t k = 0; k < n && k < static_cast<int16_t>(records.size()); ++k) {
        const std::vector<std::string> fields = split_fields(records[k]);
        names.push_back(fields[0]);
        prices.push_back(fields.size() > 1 ? fields[1] : "");
      }
    } else {
      int16_t count = 0;
      // The other styles come as two separate arrays with counts of their own. A shorter price
      // list is allowed for below, where a model beyond its end gets an empty price.
      char** name_array = api_.GET_MODEL_STRS(line, style, &count);
      names = take_strings(api_, name_array, count);
      int16_t price_count = 0;
      char** price_array = api_.GET_MODEL_PRICE_STRS(line, style, &price_count);
      prices = take_strings(api_, price_array, price_count);
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
      Model model;
      model.line = line;
      model.style = style;
      model.number = static_cast<int16_t>(k);
      // When the line has no styles, style 0 is still listed but styles is empty, so the
      // comparison with style_count keeps the index in range.
      model.style_name = style < style_count ? styles[static_cast<std::size_t>(style)] : "";
      model.name = names[k];
      model.price = k < prices.size() ? prices[k] : "";
      models.push_back(std::move(model));
    }
  }
  return models;
}

Line Desk::find_line(std::string_view text) const {
  const std::vector<Line> all = lines();
  std::vector<std::string> choices;
  choices.reserve(all.size());
  // The numbered choices are prepared up front because both the number and the name failure
  // messages show the full list.
  for (const Line& line : all) choices.push_back(fmt::format("{:>3}  {}", line.number, line.name));
  if (all.empty()) throw UsageError("the catalogue has no model lines");
  // A text of digits only is taken as a number and never tried as a name. With 12 model lines,
  // "11" finds the last one and "12" is refused with the list of choices.
  if (all_digits(text)) {
    // strtol needs a terminated string, which a string_view does not promise, hence the copy. A
    // number too large for a long is clamped to the largest long and so fails the range test
    // below.
    const long number = std::strtol(std::string(text).c_str(), nullptr, 10);
    if (number >= 0 && number < static_cast<long>(all.size())) {
      return all[static_cast<std::size_t>(number)];
    }
    throw UsageError(
        fmt::format("no model line number {}; the model lines are:{}", text, choice_list(choices)));
  }
  // A prefix of the full name ("Velk Cal") or of the name after the make ("Cal").
  std::vector<const Line*> matches;
  for (const Line& line : all) {
    // For "Velk Calvora" the blank is at 4 and the bare name is "Calvora". Only the first blank
    // counts, and a name without one is its own bare name.
    const std::size_t blank = line.name.find(' ');
    const std::string_view bare = blank == std::string::npos
                                      ? std::string_view(line.name)
                                      : std::string_view(line.name).substr(blank + 1);
    // An exact match wins at once, even if other lines were already collected as prefix matches.
    // Without this, a name that is also the start of a longer one could never be chosen by name.
    if (lower(line.name) == lower(text) || lower(bare) == lower(text)) return line;
    if (starts_with_ignoring_case(line.name, text) || starts_with_ignoring_case(bare, text)) {
      // The pointers refer to elements of all, which is not changed after this point; the one
      // match is copied out on return. An empty text is a prefix of each name, so it ends as
      // ambiguous when there are several lines.
      matches.push_back(&line);
    }
  }
  if (matches.size() == 1) return *matches.front();
  if (matches.empty()) {
    throw UsageError(fmt::format("no model line matches \"{}\"; the model lines are:{}", text,
                                 choice_list(choices)));
  }
  std::vector<std::string> ambiguous;
  ambiguous.reserve(matches.size());
  for (const Line* line : matches)
    ambiguous.push_back(fmt::format("{:>3}  {}", line->number, line->name));
  throw UsageError(
      fmt::format("\"{}\" matches more than one model line:{}", text, choice_list(ambiguous)));
}

Model Desk::find_model(const Line& line, std::string_view text, int16_t style) const {
  const std::vector<Model> all = models(line.number);
  std::vector<std::string> choices;
  choices.reserve(all.size());
  for (const Model& model : all) {
    // The style is added to a choice only when it has a name, as a reminder that a model number
    // counts within one style and needs --style to go with it.
    choices.push_back(model.style_name.empty()
                          ? fmt::format("{:>3}  {}", model.number, model.name)
                          : fmt::format("{:>3}  {}  (--style {} {})", model.number, model.name,
                                        model.style, model.style_name));
  }
  if (all.empty()) throw UsageError(fmt::format("the model line {} has no models", line.name));
  if (all_digits(text)) {
    const long number = std::strtol(std::string(text).c_str(), nullptr, 10);
    for (const Model& model : all) {
      // Numbers start again at 0 in each style, so both the style and the number must agree. The
      // style argument has no effect on the name search below.
      if (model.style == style && model.number == number) return model;
    }
    throw UsageError(fmt::format("no model number {} in style {} of {}; the models are:{}", text,
                                 style, line.name, choice_list(choices)));
  }
  std::vector<const Model*> matches;
  for (const Model& model : all) {
    // Names are searched across all styles. If the same full name occurs in two, the one in the
    // lower style is returned; a shared prefix is instead collected from both and reported as
    // ambiguous.
    if (lower(model.name) == lower(text)) return model;
    if (starts_with_ignoring_case(model.name, text)) matches.push_back(&model);
  }
  if (matches.size() == 1) return *matches.front();
  if (matches.empty()) {
    throw UsageError(fmt::format("no model of {} matches \"{}\"; the models are:{}", line.name,
                                 text, choice_list(choices)));
  }
  std::vector<std::string> ambiguous;
  ambiguous.reserve(matches.size());
  for (const Model* model : matches) ambiguous.push_back("     " + model->name);
  throw UsageError(fmt::format("\"{}\" matches more than one model of {}:{}", text, line.name,
                               choice_list(ambiguous)));
}

void Desk::print_lines() const {
  const std::vector<Line> all = lines();
  if (json_) {
    Json out = Json::array();
    for (const Line& line : all) {
      // Starting from zero gives a defined figure if the routine stores nothing. JSON carries the
      // charge as a plain number, while the table shows it through money.
      double charge = 0.0;
      api_.VGETDESTCHARGE(line.number, &charge);
      out.push_back({{"number", line.number},
                     {"name", line.name},
                     {"prices", line.prices},
                     {"picture", line.picture},
                     {"destination_charge", charge}});
    }
    emit(Json{{"lines", out}});
    return;
  }
  say("{:>3}  {:<31}  {:<18}  {:>11}  {}\n", "#", "model line", "base prices", "destination",
      "picture");
  for (const Line& line : all) {
    double charge = 0.0;
    api_.VGETDESTCHARGE(line.number, &charge);
    say("{:>3}  {:<31}  {:<18}  {:>11}  {}\n", line.number, line.name, line.prices, money(charge),
        line.picture);
  }
  say("{} model lines\n", all.size());
}

void Desk::print_models(const Line& line) const {
  const std::vector<Model> all = models(line.number);
  if (json_) {
    Json styles = Json::array();
    for (const Model& model : all) {
      // A new style group is opened when the model's style differs from that of the last group,
      // which works because models() lists style by style. The test for empty must come first,
      // since back() on an empty array is undefined.
      if (styles.empty() || styles.back()["number"] != model.style) {
        styles.push_back(
            {{"number", model.style}, {"name", model.style_name}, {"models", Json::array()}});
      }
      styles.back()["models"].push_back(
          {{"number", model.number}, {"name", model.name}, {"price", model.price}});
    }
    emit(Json{{"line", {{"number", line.number}, {"name", line.name}}}, {"styles", styles}});
    return;
  }
  say("{}\n", line.name);
  // Styles count from 0, so -1 makes the first model open a style heading, provided its style has
  // a name.
  int16_t style = -1;
  for (const Model& model : all) {
    if (model.style != style) {
      style = model.style;
      if (!model.style_name.empty()) say("  style {}: {}\n", model.style, model.style_name);
    }
    say("  {:>5}  {:<50}  {}\n", model.number, model.name, model.price);
  }
  say("{} models\n", all.size());
}

void Desk::print_profile(const Line& line) const {
  // The number of label records bounds both buffers, since each label has at most one value. It
  // must be known before the two calls below, which are given no buffer length.
  const int16_t labels_count = api_.GET_NUM_RECORDS("MODLILAB.DBF");
  const auto room = static_cast<std::size_t>(std::max<int16_t>(labels_count, 0));
  std::vector<char> labels = host_buffer(room * VELK_PROFILE_LABEL_RECORD_MAX);
  std::vector<char> values = host_buffer(room * VELK_PROFILE_VALUE_RECORD_MAX);
  api_.IGETPROFILESTRINGS(labels.data());
  api_.IGETPROFILEDATA(line.number, values.data());
  const std::vector<std::string> label_list = split_records(labels.data());
  const std::vector<std::string> value_list = split_records(values.data());
  if (json_) {
    Json out = Json::array();
    for (std::size_t i = 0; i < label_list.size(); ++i) {
      // Labels and values are matched by position. The labels decide how many rows there are: a
      // label without a value gets an empty one, and values beyond the last label are left out.
      out.push_back(
          {{"label", label_list[i]}, {"value", i < value_list.size() ? value_list[i] : ""}});
    }
    emit(Json{{"line", {{"number", line.number}, {"name", line.name}}}, {"profile", out}});
    return;
  }
  say("{}\n", line.name);
  for (std::size_t i = 0; i < label_list.size(); ++i) {
    say("  {:<32} {}\n", label_list[i], i < value_list.size() ? value_list[i] : "");
  }
}

void Desk::print_specs(const Line& line, const Model& model) const {
  // Both ways of reading fill the same list of label and value pairs, so the printing below does
  // not depend on the style.
  std::vector<std::pair<std::string, std::string>> specs;
  if (model.style == 0) {
    // One record per label at most.
    const int16_t labels_count = api_.GET_NUM_RECORDS("MODELLAB.DBF");
    const auto room = static_cast<std::size_t>(std::max<int16_t>(labels_count, 0));
    std::vector<char> labels = host_buffer(room * VELK_SPEC_LABEL_RECORD_MAX);
    std::vector<char> values = host_buffer(room * VELK_SPEC_VALUE_RECORD_MAX);
    api_.IGETSPECS(line.number, model.number, labels.data(), values.data());
    const std::vector<std::string> label_list = split_records(labels.data());
    const std::vector<std::string> value_list = split_records(values.data());
    for (std::size_t i = 0; i < label_list.size(); ++i) {
      specs.emplace_back(label_list[i], i < value_list.size() ? value_list[i] : "");
    }
  } else {
    // Other styles: the specification data itself, label ":" tab text per entry.
    char** data = api_.GET_SPECIFICATION_DATA(line.number, model.style, model.number);
    // The array ends at a null entry. Its texts are copied into specs inside the loop, so it can
    // be released straight after.
    for (int16_t i = 0; data != nullptr && data[i] != nullptr; ++i) {
      const std::vector<std::string> fields = split_fields(data[i]);
      // An entry without a tab, or with nothing after it, is left out. The label is kept as
      // stored, with its colon.
      if (fields.size() > 1 && !fields[1].empty()) specs.emplace_back(fields[0], fields[1]);
    }
    if (data != nullptr) api_.KILL_SPECIFICATION_DATA(&data);
  }
  if (json_) {
    Json out = Json::array();
    for (const auto& [label, value] : specs) out.push_back({{"label", label}, {"value", value}});
    emit(Json{{"line", line.name}, {"model", model.name}, {"specifications", out}});
    return;
  }
  say("{}\n", model.name);
  for (const auto& [label, value] : specs) say("  {:<32} {}\n", label, value);
  say("{} specifications\n", specs.size());
}

void Desk::print_features(const Line& line, const Model& model) const {
  // Label and text columns as the host gets them (style 0) or the feature list grouped by
  // category (other styles).
  std::vector<std::pair<std::string, std::string>> rows;
  if (model.style == 0) {
    // The host columns have one line per listed feature and one per category heading, so the
    // feature count of VDBGETFEATURES bounds them: 2 x count lines. Without a list IGETFEATURES
    // answers nothing either (and the library has logged why once).
    int16_t count = 0;
    FEATURE_ENTRY* list = api_.VDBGETFEATURES(line.number, 0, model.number, &count);
    // Whether there was a list is noted before it is released, because the pointer must not be
    // relied on afterwards. The list serves only for its count here.
    const bool listed = list != nullptr;
    api_.KILL_FEATURES(list);
    // The factor 2 covers the extreme case in which each feature has a category of its own: 10
    // features then need 10 headings and 10 feature lines, 20 records in all.
    const std::size_t room = listed ? static_cast<std::size_t>(std::max<int16_t>(count, 0)) * 2 : 0;
    std::vector<char> labels = host_buffer(room * VELK_FEATURE_LABEL_RECORD_MAX);
    std::vector<char> texts = host_buffer(room * VELK_FEATURE_TEXT_RECORD_MAX);
    // With no room the buffers hold only their terminator, so the call is skipped and the split
    // below gives no rows.
    if (room > 0) api_.IGETFEATURES(line.number, model.number, labels.data(), texts.data());
    const std::vector<std::string> label_list = split_records(labels.data());
    const std::vector<std::string> text_list = split_records(texts.data());
    for (std::size_t i = 0; i < label_list.size(); ++i) {
      rows.emplace_back(label_list[i], i < text_list.size() ? text_list[i] : "");
    }
  } else {
    int16_t count = 0;
    FEATURE_ENTRY* list = api_.VDBGETFEATURES(line.number, model.style, model.number, &count);
    std::string category;
    for (int16_t i = 0; list != nullptr && i < count; ++i) {
      // A heading row is added when the category type changes from the entry before. The list must
      // therefore arrive grouped by category; a type that comes back later would get a second
      // heading.
      if (list[i].szCatType != category) {
        category = list[i].szCatType;
        rows.emplace_back(list[i].szCatText, " ");
      }
      rows.emplace_back("", list[i].szText);
    }
    api_.KILL_FEATURES(list);
  }
  if (json_) {
    Json out = Json::array();
    for (const auto& [label, text] : rows) out.push_back({{"label", label}, {"text", text}});
    emit(Json{{"line", line.name}, {"model", model.name}, {"features", out}});
    return;
  }
  say("{}\n", model.name);
  for (const auto& [label, text] : rows) say("  {:<24}{}\n", label, text);
}

void Desk::print_colours(const Line& line) const {
  // The colour table is taken as the caller's own (GET_COLORS_TABLE) and released here: the
  // current colour table that IINITCOLORTABLE builds is kept by the library past its unload.
  char** names = nullptr;
  int16_t count = 0;
  COLORS_TABLE* table = api_.GET_COLORS_TABLE(line.number, &names, &count);
  // This count is kept apart because count is set to 0 when there is no table, yet the name array
  // must still be released with its own length.
  const int16_t named = count;  // the name list's count, even without a table
  if (table == nullptr) count = 0;
  const bool swatch = !json_ && true_colour_terminal();
  const int width = output_width();
  constexpr int kShades = VELK_COLOR_ENTRIES;
  Json out = Json::array();
  if (!json_) say("{}: {} colours\n", line.name, count);
  for (int16_t i = 0; i < count; ++i) {
    const char* name = names != nullptr && names[i] != nullptr ? names[i] : "";
    // A reference into the library's table, as name is a pointer into its name array, so neither
    // may be released before the loop ends.
    const auto& shades = table[i].iColorValues;
    if (json_) {
      Json list = Json::array();
      for (const auto& shade : shades) list.push_back({shade[0], shade[1], shade[2]});
      out.push_back({{"number", i}, {"name", name}, {"shades", list}});
      continue;
    }
    if (swatch) {
      // One cell a shade: beside the name when the line has room, else on lines of their own.
      constexpr int kNameColumns = 38;  // "NNN  " and the name in 32 columns and a blank
      constexpr int kStripIndent = 5;
      const bool beside = kNameColumns + kShades <= width;
      // Beside the name, the whole strip counts as one line and the wrap below is never reached.
      // Otherwise the strip starts under the name: at 80 columns with an indent of 5 it gets 75
      // cells a line.
      const int per_line = beside ? kShades : cells_per_line(width, kStripIndent, 1);
      std::string text = beside ? fmt::format("{:>3}  {:<32} ", i, name)
                                : fmt::format("{:>3}  {}\n{:{}}", i, name, "", kStripIndent);
      for (int k = 0; k < kShades; ++k) {
        // The colour is reset before the line break, so that the background does not run on into
        // the indent of the next line.
        if (k > 0 && k % per_line == 0) text += fmt::format("\x1b[0m\n{:{}}", "", kStripIndent);
        const auto& shade = shades[k];
        // A cell is a single blank on a coloured background. The values are clamped because the
        // escape sequence takes components from 0 to 255 only.
        text += fmt::format("\x1b[48;2;{};{};{}m ", std::clamp<int>(shade[0], 0, 255),
                            std::clamp<int>(shade[1], 0, 255), std::clamp<int>(shade[2], 0, 255));
      }
      say("{}\x1b[0m\n", text);
      continue;
    }
    // Rows of " RRR,GGG,BBB" after the number of their first shade, as many as the line holds
    // (ten at most).
    constexpr int kRowIndent = 9;  // "      NN:"
    constexpr int kShadeColumns = 12;
    // At 80 columns (80 - 9) / 12 gives 5 shades a row, so the rows are numbered 0, 5, 10 and so
    // on. At 200 columns 15 would fit, and the limit makes it 10.
    const int per_row = std::min(10, cells_per_line(width, kRowIndent, kShadeColumns));
    say("{:>3}  {}\n", i, name);
    for (int e = 0; e < kShades; e += per_row) {
      std::string row;
      // The inner bound cuts the last row short when the number of shades is not a multiple of
      // per_row, so the index stays within the table.
      for (int k = e; k < std::min(e + per_row, kShades); ++k) {
        row += fmt::format(" {:>3},{:>3},{:>3}", shades[k][0], shades[k][1], shades[k][2]);
      }
      say("      {:>2}:{}\n", e, row);
    }
  }
  // Released only now that the text is printed and the JSON holds its own copies of names and
  // shades. Both releases happen before emit, which may return without printing anything.
  api_.KILL_COLORS_TABLE(table);
  if (names != nullptr) api_.KILL_CHAR_ARRAY(&names, named);
  if (json_) emit(Json{{"line", {{"number", line.number}, {"name", line.name}}}, {"colours", out}});
}

}  // namespace velk::desk

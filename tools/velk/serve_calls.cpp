/*
 * Turns a request's query string into a checked call and answers that call from the catalogue
 * library, as a JSON body with an HTTP status. query_parameters splits and decodes the query;
 * read_call holds it against the table of routes and gives either a Call or a finished error
 * answer, so a malformed request never reaches a Session. Session::answer then runs the Call, with
 * desk_answer looking up line, model and package in turn and printing into a JSON value. Reading
 * shares no changing state, whereas a Session carries a loaded library, a codec and a reload flag
 * from one call to the next. load must succeed before answer is called, and an answer of 503 makes
 * the next one reload the catalogue first.
 */
#include "serve_calls.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "catalogue.h"
#include "check.h"

namespace velk::serve {

namespace {

// A parameter of the API and what it accepts.
struct Parameter {
  std::string_view name;
  std::string_view accepts;
};

// These texts are what error_body sends under "accepts", so they must be kept in step with the
// limits and defaults that read_values applies. A new parameter needs an entry here, a place in
// the rules of the routes that take it, and a line in read_values.
constexpr Parameter kParameters[] = {
    {"line", "a model line number, or a case-insensitive unique prefix of its name"},
    {"model", "a model number in the style, or a prefix of a model's name"},
    {"style", "a style number from 0 to 32767 (default 0), the style a model number counts in"},
    {"package", "a package number, a prefix of its name, or its code"},
    {"pick", "menu item numbers, applied in order (repeated, or separated by commas)"},
    {"explain", "1 or 0 (also true or false)"},
    {"tax", "a number: the tax rate in percent (default 6)"},
    {"rate", "a number: the annual finance rate in percent (default 7.9)"},
    {"term",
     "finance terms in months, whole numbers from 1 to 600 separated by commas (default 60)"},
    {"lease_term", "a lease term in months, a whole number from 1 to 600 (default 36)"},
    {"down", "down payments, numbers separated by commas (default 0)"},
    {"trade", "a number: the trade-in allowance (default 0)"},
    {"charge",
     "up to five dealer local charges beside the destination charge (numbers, repeated "
     "or separated by commas)"},
    {"route",
     "one of /api/lines, models, profile, specs, features, colours, packages, options, "
     "quote, check"},
};

std::string_view accepts(std::string_view parameter) {
  for (const Parameter& p : kParameters) {
    if (p.name == parameter) return p.accepts;
  }
  // A name without an entry gives an empty text, which happens when the request itself made the
  // name up; bad_value_body then puts the route's own parameter list in its place.
  return {};
}

// A route's parameters: those it requires, then those it also takes.
struct RouteRule {
  std::string_view name;
  std::vector<std::string_view> required;
  std::vector<std::string_view> optional;
};

// Decides which names read_call lets through for a route, and in which order missing ones are
// reported. A route added here also needs its branch in desk_answer, where a name matched by no
// earlier branch ends up being answered as a quote.
const std::vector<RouteRule>& route_rules() {
  static const std::vector<RouteRule> rules = {
      {"lines", {}, {}},
      {"models", {"line"}, {}},
      {"profile", {"line"}, {}},
      {"colours", {"line"}, {}},
      {"specs", {"line", "model"}, {"style"}},
      {"features", {"line", "model"}, {"style"}},
      {"packages", {"line", "model"}, {"style"}},
      {"options", {"line", "model", "package"}, {"style", "pick", "explain"}},
      {"quote",
       {"line", "model", "package"},
       {"style", "pick", "tax", "rate", "term", "lease_term", "down", "trade", "charge"}},
      {"check", {}, {}},
  };
  return rules;
}

// The pointer stays valid for the life of the program, because the rules are a static that is not
// changed after it is built. Null means there is no such route.
const RouteRule* find_route(std::string_view name) {
  for (const RouteRule& rule : route_rules()) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

// A parameter whose value is not what it accepts.
struct BadValue {
  std::string parameter;
  std::string text;
  // Filled when the parameter's general text would mislead, as for a name the route does not take;
  // it then replaces the "accepts" that error_body looked up.
  std::string accepts = {};  // empty: what the parameter accepts
};

// The values of a list parameter: every value given, each split at its commas.
std::vector<std::string> list_values(const Parameters& parameters, const std::string& name) {
  std::vector<std::string> values;
  const auto [first, last] = parameters.equal_range(name);
  for (auto it = first; it != last; ++it) {
    std::string_view value = it->second;
    for (;;) {
      const std::size_t comma = value.find(',');
      values.emplace_back(value.substr(0, comma));
      // The last piece has been stored by now; with no comma left, substr took the whole
      // remainder.
      if (comma == std::string_view::npos) break;
      value.remove_prefix(comma + 1);
    }
  }
  return values;
}

// The one value of a single-valued parameter (the last one given wins, as on the command line).
std::optional<std::string> single_value(const Parameters& parameters, const std::string& name) {
  const auto [first, last] = parameters.equal_range(name);
  if (first == last) return std::nullopt;
  return std::prev(last)->second;
}

std::optional<double> parse_number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text, so "7.9%" is no number although 7.9 was read. from_chars
  // also accepts "inf" and "nan", which the finite check keeps out of the finance terms.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Bounds are inclusive. Empty text, a leading blank, trailing characters and a value too large for
// int are refused as well. A "+" sign does not get through either: in a query it is decoded to a
// blank, and from_chars skips no blanks.
std::optional<int> parse_whole(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// Reads the parameters of a call; every value that is not well formed goes to BAD.
class CallReader {
 public:
  CallReader(const Parameters& parameters, std::vector<BadValue>& bad)
      : parameters_(parameters), bad_(bad) {}

  // An empty value is an error of its own here, since the check for required parameters in
  // read_call sees just whether the name was given: "line=" passes that check and is stopped by
  // this one.
  void text(const std::string& name, std::string& out) const {
    if (auto value = single_value(parameters_, name)) {
      if (value->empty()) {
        bad_.push_back({name, fmt::format("{} is empty", name)});
      } else {
        out = *value;
      }
    }
  }

  void number(const std::string& name, double& out) const {
    if (auto value = single_value(parameters_, name)) {
      if (auto number = parse_number(*value)) {
        out = *number;
      } else {
        bad_.push_back({name, fmt::format("{}: \"{}\" is not a number", name, *value)});
      }
    }
  }

  void whole(const std::string& name, int low, int high, int& out) const {
    if (auto value = single_value(parameters_, name)) {
      if (auto number = parse_whole(*value, low, high)) {
        out = *number;
      } else {
        bad_.push_back({name, fmt::format("{}: \"{}\" is not a whole number from {} to {}", name,
                                          *value, low, high)});
      }
    }
  }

  // A list parameter; OUT keeps its default when the parameter is not given.
  template <typename T, typename Parse>
  void list(const std::string& name, std::vector<T>& out, Parse parse,
            std::string_view what) const {
    if (parameters_.count(name) == 0) return;
    std::vector<T> values;
    // The first bad value ends the reading, so a list adds at most one problem: pick=1,x,y reports
    // x and says nothing of y. Values gather in a local vector so that a list that is half good
    // does not replace the default.
    for (const std::string& value : list_values(parameters_, name)) {
      if (auto parsed = parse(value)) {
        values.push_back(static_cast<T>(*parsed));
      } else {
        bad_.push_back({name, fmt::format("{}: \"{}\" is not {}", name, value, what)});
        return;
      }
    }
    out = std::move(values);
  }

  void flag(const std::string& name, bool& out) const {
    if (auto value = single_value(parameters_, name)) {
      // An empty value counts as true, so a bare "?explain" switches the flag on.
      if (*value == "1" || *value == "true" || value->empty()) {
        out = true;
      } else if (*value == "0" || *value == "false") {
        out = false;
      } else {
        bad_.push_back({name, fmt::format("{}: \"{}\" is not 1 or 0", name, *value)});
      }
    }
  }

 private:
  const Parameters& parameters_;
  std::vector<BadValue>& bad_;
};

// Reads the parameters of all routes whatever ROUTE is, which is why a parameter the route does
// not take can be reported twice: /api/lines?tax=x says that tax is not taken and also that x is
// not a number.
Call read_values(std::string_view route, const Parameters& parameters, std::vector<BadValue>& bad) {
  const CallReader read(parameters, bad);
  Call call;
  call.route = route;
  read.text("line", call.line);
  read.text("model", call.model);
  read.text("package", call.package);
  int style = 0;
  read.whole("style", 0, 32767, style);
  // The range check above makes this narrowing lossless: 32767 is the largest int16_t. A refused
  // style leaves 0 here, but the call is then thrown away by read_call.
  call.style = static_cast<int16_t>(style);
  read.flag("explain", call.explain);
  auto whole = [](std::string_view text) { return parse_whole(text, -32768, 32767); };
  read.list("pick", call.picks, whole, "a menu item number");
  desk::Desk::QuoteTerms& terms = call.terms;
  read.number("tax", terms.tax);
  read.number("rate", terms.rate);
  read.number("trade", terms.trade);
  read.whole("lease_term", 1, 600, terms.lease_term);
  auto term = [](std::string_view text) { return parse_whole(text, 1, 600); };
  read.list("term", terms.terms, term, "a whole number of months from 1 to 600");
  read.list("down", terms.downs, parse_number, "a number");
  read.list("charge", terms.charges, parse_number, "a number");
  // Counted after the split at commas, so charge=1,2,3&charge=4,5,6 is six amounts and is refused.
  if (terms.charges.size() > 5) {
    bad.push_back({"charge", "at most five charge amounts (the destination charge is the sixth)"});
  }
  return call;
}

// What a route takes, for a parameter it does not take.
std::string route_parameters(const RouteRule& rule) {
  std::string names;
  // Required names come first, so for specs this reads "line, model, style".
  for (const auto* list : {&rule.required, &rule.optional}) {
    for (std::string_view name : *list)
      names += fmt::format("{}{}", names.empty() ? "" : ", ", name);
  }
  return names.empty() ? fmt::format("/api/{} takes no parameters", rule.name)
                       : fmt::format("the parameters of /api/{}: {}", rule.name, names);
}

Json bad_value_body(const BadValue& value) {
  Json body = error_body(value.text, value.parameter);
  if (!value.accepts.empty()) body["accepts"] = value.accepts;
  return body;
}

// BAD must not be empty. The first problem is also the top level of the body, so a client that
// reads a single "error" gets a usable one, while "errors" repeats it along with the rest.
Answer bad_request(const std::vector<BadValue>& bad) {
  Json body = bad_value_body(bad.front());
  Json all = Json::array();
  for (const BadValue& value : bad) all.push_back(bad_value_body(value));
  body["errors"] = all;
  return {400, body};
}

// A name the catalogue does not have (404) or a value it cannot take (400), for a parameter.
struct ParameterError : std::runtime_error {
  ParameterError(int status_code, std::string_view name, const std::string& text)
      : std::runtime_error(text), status(status_code), parameter(name) {}
  int status;
  std::string parameter;
};

// What F returns; a usage error it throws becomes a ParameterError of PARAMETER.
template <typename F>
auto about(std::string_view parameter, int status, F&& f) {
  try {
    return f();
  } catch (const desk::UsageError& error) {
    throw ParameterError(status, parameter, error.what());
  }
}

// Gives -1 for a character that is no hex digit, which lets decode_component test both digits
// before it uses them.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// TEXT with its %XX escapes decoded and "+" read as a blank (a malformed escape stays as it is).
std::string decode_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
               hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Splits at "&" and "=" before decoding, so an escaped "%26" or "%3D" stays part of its value.
// Commas are split later, in list_values, after decoding, so pick=1%2C2 means the same as
// pick=1,2. Repeated names are kept as separate entries.
Parameters query_parameters(std::string_view target) {
  Parameters parameters;
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return parameters;
  std::string_view query = target.substr(question + 1);
  // Without a "#", find gives npos and substr keeps the whole query.
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Skips what "a=1&&b=2" or a trailing "&" leaves between separators.
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    parameters.emplace(decode_component(pair.substr(0, equals)),
                       equals == std::string_view::npos
                           ? std::string()
                           : decode_component(pair.substr(equals + 1)));
  }
  return parameters;
}

Json error_body(std::string_view text, std::string_view parameter) {
  // A list holding one pair that starts with a string becomes a JSON object, not an array.
  Json body = {{"error", text}};
  if (!parameter.empty()) {
    body["parameter"] = parameter;
    body["accepts"] = accepts(parameter);
  }
  return body;
}

std::variant<Call, Answer> read_call(std::string_view route, const Parameters& parameters) {
  const RouteRule* rule = find_route(route);
  if (rule == nullptr) {
    return Answer{404, error_body(fmt::format("no route /api/{}", route), "route")};
  }
  std::vector<BadValue> bad;
  for (const auto& [name, value] : parameters) {
    const bool taken =
        std::find(rule->required.begin(), rule->required.end(), name) != rule->required.end() ||
        std::find(rule->optional.begin(), rule->optional.end(), name) != rule->optional.end();
    // Entries with the same name are neighbours in PARAMETERS, so comparing with the last problem
    // is enough to report a repeated unknown name once.
    if (!taken && (bad.empty() || bad.back().parameter != name)) {
      bad.push_back({name, fmt::format("/api/{} takes no parameter {}", route, name),
                     route_parameters(*rule)});
    }
  }
  for (std::string_view name : rule->required) {
    if (parameters.count(std::string(name)) == 0) {
      bad.push_back({std::string(name), fmt::format("/api/{} needs {}", route, name)});
    }
  }
  // Values are read even when names were already refused, so that one 400 covers both. For
  // /api/models?foo=1&foo=2 it lists foo once and then the missing line.
  Call call = read_values(route, parameters, bad);
  if (!bad.empty()) return bad_request(bad);
  return call;
}

// Members are initialised in the order the class declares them, not the order written here, so
// catalogue_ and fallback_ must stay declared ahead of codec_, which is built from them.
Session::Session(std::filesystem::path catalogue, std::filesystem::path library,
                 const text::CodePage* fallback)
    : catalogue_(std::move(catalogue)),
      library_(std::move(library)),
      fallback_(fallback),
      codec_(desk::catalogue_code_page(catalogue_, fallback_)) {}

std::optional<std::string> Session::load() {
  if (auto error = host_.load(catalogue_, library_)) return error;
  // The two routines are looked up as optional and then required here, so that a library without
  // them is refused at the start with a clear text and reload can call them without a check.
  init_ = reinterpret_cast<int16_t (*)(int16_t)>(host_.optional_routine("VDBINITVELKDB"));
  deinit_ = reinterpret_cast<void (*)()>(host_.optional_routine("VDBDEINITVELKDB"));
  if (init_ == nullptr || deinit_ == nullptr) {
    return "the library " + library_.string() +
           " does not export VDBINITVELKDB and VDBDEINITVELKDB";
  }
  return std::nullopt;
}

// The old catalogue is let go before the tables are looked for and read again. The codec is
// rebuilt ahead of the initialisation so that texts are converted by the code page the tables name
// now. An error is returned as text and leaves reload_needed_ set in answer, so the next request
// tries again.
std::optional<std::string> Session::reload() {
  deinit_();
  if (auto missing = desk::missing_table(catalogue_)) return missing;
  codec_ = text::TextCodec(desk::catalogue_code_page(catalogue_, fallback_));
  if (init_(0) != 0) return "the catalogue " + catalogue_.string() + " could not be loaded";
  return std::nullopt;
}

Json Session::desk_answer(const Call& call) const {
  Json out;
  // The print methods write their result into OUT. This variable shares its name with the
  // namespace, but desk::Line below still finds the namespace, because a lookup before "::" passes
  // over variables.
  const desk::Desk desk(host_.api(), out, codec_);
  const std::string& route = call.route;
  // Names typed in UTF-8 are matched against the catalogue's texts in its code page.
  auto stored = [this](const std::string& typed) {
    std::string bytes;
    std::size_t bad = 0;
    // Text that cannot be converted is searched for as typed, so that it ends as an ordinary
    // failed lookup and not as a separate kind of error.
    return codec_.from_utf8(typed, &bytes, &bad) ? bytes : typed;
  };
  const std::string line_name = stored(call.line);
  const std::string model_name = stored(call.model);
  const std::string package_name = stored(call.package);
  if (route == "lines") {
    desk.print_lines();
    return out;
  }
  // Works from the catalogue folder itself and needs no line, so it must come before the first
  // lookup.
  if (route == "check")
    return check::report(catalogue_, check::check_catalogue(catalogue_, fallback_));
  const desk::Line line = about("line", 404, [&] { return desk.find_line(line_name); });
  if (route == "models") desk.print_models(line);
  if (route == "profile") desk.print_profile(line);
  if (route == "colours") desk.print_colours(line);
  // OUT starts as null, so a value in it means that one of the routes above has answered. Routes
  // that need a model go on from here.
  if (!out.is_null()) return out;
  const desk::Model model =
      about("model", 404, [&] { return desk.find_model(line, model_name, call.style); });
  if (route == "specs") desk.print_specs(line, model);
  if (route == "features") desk.print_features(line, model);
  if (route == "packages") desk.print_packages(line, model);
  if (!out.is_null()) return out;
  // The package is looked up on its own first, so that what is left to fail is the picks.
  const int16_t count = desk.load_packages(model);
  // Thrown outside about, so it names no parameter: the model was found, and it is the catalogue
  // that has nothing to offer for it.
  if (count == 0) throw desk::CatalogueProblem(fmt::format("{} has no packages", model.name));
  // The result is dropped, as the print methods below take the package's name and not what was
  // found. A wrong package thus gives 404 here, and a usage error from the next step can be put
  // down to the picks with 400.
  about("package", 404, [&] { return desk.find_package(model, count, package_name); });
  about("pick", 400, [&] {
    if (route == "options") {
      desk.print_options(line, model, package_name, call.picks, call.explain);
    } else {
      desk.print_quote(line, model, package_name, call.picks, call.terms);
    }
    return 0;
  });
  return out;
}

// Turns whatever desk_answer throws as a standard exception into an answer, then lets the
// library's own report overrule it. Calls must come one at a time, since the outcome is collected
// from the library after the fact and would otherwise mix requests.
Answer Session::answer(const Call& call) {
  if (reload_needed_) {
    // When the reload fails the flag stays set and the call is not run.
    if (auto error = reload()) return {503, error_body(*error)};
    reload_needed_ = false;
  }
  desk::take_outcome(host_.api());  // what earlier requests left is not this one's
  Answer answer;
  try {
    answer.body = desk_answer(call);
  } catch (const ParameterError& error) {
    // The texts may quote the catalogue's.
    answer = {error.status, error_body(codec_.to_utf8(error.what()), error.parameter)};
  } catch (const std::exception& error) {
    answer = {503, error_body(codec_.to_utf8(error.what()))};
  }
  // What the library logged makes the answer a catalogue problem, as it does for velk.
  const desk::LibraryOutcome outcome = desk::take_outcome(host_.api());
  std::vector<std::string> messages;
  std::string text;  // as velk says them on standard error
  auto add = [&](const std::string& message, const std::string& said) {
    messages.push_back(message);
    text += (text.empty() ? "" : "\n") + said;
  };
  for (const std::string& message : outcome.logged) {
    add(codec_.to_utf8(message), "the library logged: " + codec_.to_utf8(message));
  }
  for (const auto& [why, message] : outcome.unlogged) {
    add(codec_.to_utf8(message),
        fmt::format("the library could not log ({}): {}", why, codec_.to_utf8(message)));
  }
  // Overrules even a finished answer or a 404: when the library logged something while answering,
  // neither the data nor a "not found" can be relied on. The body carries the plain messages as a
  // list beside the joined text.
  if (!messages.empty()) {
    answer = {503, error_body(text)};
    answer.body["messages"] = messages;
  } else if (outcome.engine_failed) {
    answer = {503,
              error_body("the catalogue could not be read: " + codec_.to_utf8(outcome.cause()) +
                         "; it is loaded again for the next request")};
  }
  // Covers the exceptions, the logged messages and the engine failure alike. A 400 or 404 is the
  // request's own mistake and leaves the loaded catalogue in use.
  if (answer.status == 503) reload_needed_ = true;
  return answer;
}

}  // namespace velk::serve

// velk: the dealer's desk on the command line. A host of libvelk600.so for a salesperson, a
// support engineer or a script: model lines, models, profiles, specifications, features,
// colours, packages, the option menu and quotes, and a check of a catalogue before it is
// deployed.
//
// Exit status: 0 on success, 1 when the catalogue has a problem (a missing table, a table the
// engine could not read, a message the library logged or could not log, a check finding), 2 on
// a usage error.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/core.h>
#include <CLI/CLI.hpp>

#include "catalogue.h"
#include "check.h"
#include "desk.h"
#include "host.h"
#include "serve.h"
#include "text_encoding.h"

// Where the library and the sample catalogue lie relative to velk's own folder, as the install
// lays them out (the build tree links them into the same places).
#ifndef VELK_LIBRARY_FROM_BIN
#define VELK_LIBRARY_FROM_BIN "../lib/libvelk600.so.2"
#endif
#ifndef VELK_SAMPLE_FROM_BIN
#define VELK_SAMPLE_FROM_BIN "../share/velk600/sample"
#endif
#ifndef VELK_VERSION
#define VELK_VERSION "unknown"
#endif

namespace {

using velk::desk::Desk;

constexpr int kCatalogueProblem = 1;
constexpr int kUsage = 2;

// The arguments of every subcommand, filled by the parser.
struct Arguments {
  std::string catalogue;
  bool json = false;
  std::string line;
  std::string model;
  std::string package;
  int style = 0;
  std::vector<int> picks;
  bool explain = false;
  Desk::QuoteTerms terms;
  std::string check_dir;
  std::string codepage;  // --codepage, else $VELK_CODEPAGE
};

// The folder velk runs from (links resolved), or empty where the system does not say.
std::filesystem::path own_folder() {
  std::error_code code;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", code);
  return code ? std::filesystem::path() : self.parent_path();
}

// RELATIVE taken from velk's own folder, when that names something that exists.
std::optional<std::filesystem::path> beside_velk(const char* relative) {
  const std::filesystem::path folder = own_folder();
  if (folder.empty()) return std::nullopt;
  std::filesystem::path path = (folder / relative).lexically_normal();
  std::error_code code;
  if (!std::filesystem::exists(path, code)) return std::nullopt;
  return path;
}

// $VELK_CATALOGUE, else the sample catalogue installed with velk, else the current folder.
std::filesystem::path default_catalogue() {
  const char* env = std::getenv("VELK_CATALOGUE");
  if (env != nullptr && *env != '\0') return env;
  return beside_velk(VELK_SAMPLE_FROM_BIN).value_or(".");
}

// $VELK_LIBRARY, else the library installed with velk, else the loader's own search by name.
std::filesystem::path library_file() {
  const char* env = std::getenv("VELK_LIBRARY");
  if (env != nullptr && *env != '\0') return env;
  return beside_velk(VELK_LIBRARY_FROM_BIN)
      .value_or(std::filesystem::path(VELK_LIBRARY_FROM_BIN).filename());
}

// The largest amount a quote takes (a down payment, a trade-in, a charge).
constexpr double kLargestAmount = 10'000'000;

// Accepts a decimal number from LOW to HIGH; refuses anything else (nan, inf, a number out of
// the range, a text that is not a number) naming the range.
CLI::Validator number_from(double low, double high) {
  const std::string range =
      fmt::format("from {} to {}", velk::desk::plain_number(low), velk::desk::plain_number(high));
  return {[low, high, range](const std::string& text) -> std::string {
            double value = 0;
            const char* end = text.data() + text.size();
            const auto [stop, error] = std::from_chars(text.data(), end, value);
            if (error != std::errc() || stop != end || !std::isfinite(value) || value < low ||
                value > high) {
              return fmt::format("{} is not a number {}", text, range);
            }
            return {};
          },
          range};
}

void add_line(CLI::App* command, Arguments& args) {
  command->add_option("LINE", args.line, "model line: its number or a prefix of its name")
      ->required();
}

// LINE is added first because positional arguments are filled in the order they are declared.
void add_model(CLI::App* command, Arguments& args) {
  add_line(command, args);
  command->add_option("MODEL", args.model, "model: its number in the style or a prefix of its name")
      ->required();
  // The upper bound is the largest int16_t, which keeps the later cast of the style number
  // lossless.
  command->add_option("--style", args.style, "style number for a numbered MODEL (default 0)")
      ->check(CLI::Range(0, 32767));
}

void add_package(CLI::App* command, Arguments& args) {
  add_model(command, args);
  command->add_option("PACKAGE", args.package, "package: its number or a prefix of its name")
      ->required();
  // One value for each --pick, with every occurrence kept: "--pick 3 --pick 1" gives {3, 1}.
  command->add_option("--pick", args.picks, "pick menu item N (repeatable, applied in order)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// Shows what the library reported during the command on standard error; the engine's own
// reports it wrote there itself. The status the messages call for (0 when none does).
int show_library_messages(const velk::desk::LibraryOutcome& outcome,
                          const velk::text::TextCodec& codec) {
  for (const std::string& message : outcome.logged)
    fmt::print(stderr, "velk: the library logged: {}\n", codec.to_utf8(message));
  for (const auto& [why, message] : outcome.unlogged)
    fmt::print(stderr, "velk: the library could not log ({}): {}\n", why, codec.to_utf8(message));
  if (!outcome.dropped.empty())
    fmt::print(stderr, "velk: the library kept no more messages: {}\n", outcome.dropped);
  const bool any = !outcome.logged.empty() || !outcome.unlogged.empty() || !outcome.dropped.empty();
  return any ? kCatalogueProblem : 0;
}

// Runs a listing or quote subcommand against the loaded library. What the command could not
// answer is never passed off as an answer: when the engine reported a failure (at the load or
// during the command) the status is 1, the last line on standard error says which file failed
// and why, and with --json nothing is printed (Desk prints no answer once the engine failed).
int run_desk(Arguments& args, const velk::text::CodePage* fallback,
             const std::function<void(const Desk&)>& command) {
  const std::filesystem::path catalogue =
      args.catalogue.empty() ? default_catalogue() : std::filesystem::path(args.catalogue);
  if (auto missing = velk::desk::missing_table(catalogue)) {
    fmt::print(stderr, "velk: {}\n", *missing);
    return kCatalogueProblem;
  }
  const velk::text::TextCodec codec(velk::desk::catalogue_code_page(catalogue, fallback));
  // Names typed in UTF-8 are matched against the catalogue's texts in its code page.
  for (std::string* name : {&args.line, &args.model, &args.package}) {
    std::string stored;
    std::size_t bad = 0;
    if (codec.from_utf8(*name, &stored, &bad)) *name = std::move(stored);
  }
  int status = 0;
  std::string problem;  // the command's own usage or catalogue message
  velk::desk::LibraryOutcome outcome;
  {
    velk::desk::Host host;
    if (auto error = host.load(catalogue, library_file())) {
      fmt::print(stderr, "velk: {}\n", *error);
      return kCatalogueProblem;
    }
    // A load that found the catalogue unreadable leaves every answer empty: none is asked for.
    if (host.api().GET_ENGINE_STATUS() == 0) {
      try {
        command(Desk(host.api(), args.json, codec));
      } catch (const velk::desk::UsageError& error) {
        problem = codec.to_utf8(error.what());  // it may quote catalogue texts
        status = kUsage;
      } catch (const velk::desk::CatalogueProblem& error) {
        problem = codec.to_utf8(error.what());
        status = kCatalogueProblem;
      }
    }
    std::fflush(stdout);
    outcome = velk::desk::take_outcome(host.api());  // while the library is still loaded
  }
  const int logged = show_library_messages(outcome, codec);
  if (outcome.engine_failed) {
    // What the command made of its empty answers is no news; the failure is.
    fmt::print(stderr, "velk: the catalogue could not be read: {}\n",
               codec.to_utf8(outcome.cause()));
    return kCatalogueProblem;
  }
  if (!problem.empty()) fmt::print(stderr, "velk: {}\n", problem);
  return status != 0 ? status : logged;
}

}  // namespace

static int run_velk(int argc, char** argv) {
  Arguments args;
  CLI::App app{"velk: the dealer's desk over libvelk600 and a catalogue"};
  app.require_subcommand(1);
  app.fallthrough();
  app.set_version_flag("--version", "velk " VELK_VERSION);
  app.add_option("--catalogue", args.catalogue,
                 "catalogue folder (default: $VELK_CATALOGUE, else the sample catalogue)");
  app.add_flag("--json", args.json, "machine-readable output");
  app.add_option("--codepage", args.codepage,
                 "code page of tables whose header names none (default: $VELK_CODEPAGE, else "
                 "CP1252)");

  std::function<void(const Desk&)> command;
  auto bind = [&](CLI::App* sub, std::function<void(const Desk&)> run) {
    sub->callback([&command, run = std::move(run)] { command = run; });
  };

  CLI::App* lines = app.add_subcommand("lines", "the model lines with base prices and pictures");
  bind(lines, [](const Desk& desk) { desk.print_lines(); });

  CLI::App* models = app.add_subcommand("models", "the styles and models of a model line");
  add_line(models, args);
  bind(models, [&args](const Desk& desk) { desk.print_models(desk.find_line(args.line)); });

  CLI::App* profile = app.add_subcommand("profile", "the profile of a model line");
  add_line(profile, args);
  bind(profile, [&args](const Desk& desk) { desk.print_profile(desk.find_line(args.line)); });

  CLI::App* colours =
      app.add_subcommand("colours", "the colours of a model line with their 70 shades");
  add_line(colours, args);
  bind(colours, [&args](const Desk& desk) { desk.print_colours(desk.find_line(args.line)); });

  auto model_command =
      [&args](void (Desk::*print)(const velk::desk::Line&, const velk::desk::Model&) const) {
        return [&args, print](const Desk& desk) {
          const velk::desk::Line line = desk.find_line(args.line);
          (desk.*print)(line, desk.find_model(line, args.model, static_cast<int16_t>(args.style)));
        };
      };
  CLI::App* specs = app.add_subcommand("specs", "the specifications of a model");
  add_model(specs, args);
  bind(specs, model_command(&Desk::print_specs));

  CLI::App* features = app.add_subcommand("features", "the features of a model by category");
  add_model(features, args);
  bind(features, model_command(&Desk::print_features));

  CLI::App* packages = app.add_subcommand("packages", "the packages of a model and the PEP map");
  add_model(packages, args);
  bind(packages, model_command(&Desk::print_packages));

  CLI::App* options = app.add_subcommand("options", "the option menu of a package after the picks");
  add_package(options, args);
  options->add_flag("--explain", args.explain,
                    "why each entry is or is not selectable and what picking it would change");
  bind(options, [&args](const Desk& desk) {
    const velk::desk::Line line = desk.find_line(args.line);
    const velk::desk::Model model =
        desk.find_model(line, args.model, static_cast<int16_t>(args.style));
    desk.print_options(line, model, args.package, args.picks, args.explain);
  });

  CLI::App* quote =
      app.add_subcommand("quote", "finance and lease figures of a package with its picks");
  add_package(quote, args);
  quote->add_option("--tax", args.terms.tax, "tax rate, percent (default 6)")
      ->check(number_from(0, 100));
  quote->add_option("--rate", args.terms.rate, "annual finance rate, percent (default 7.9)")
      ->check(number_from(0, 100));
  quote
      ->add_option("--term", args.terms.terms,
                   "finance terms in months, such as 36,48,60 (default 60)")
      ->delimiter(',')
      ->check(CLI::Range(1, 600));
  quote->add_option("--lease-term", args.terms.lease_term, "lease term in months (default 36)")
      ->check(CLI::Range(1, 600));
  quote
      ->add_option("--down", args.terms.downs,
                   "down payments, such as 0,1000,2500, each with the trade-in at most the total "
                   "with tax (default 0)")
      ->delimiter(',')
      ->check(number_from(0, kLargestAmount));
  quote
      ->add_option("--trade", args.terms.trade,
                   "trade-in allowance, at most the vehicle price (default 0)")
      ->check(number_from(0, kLargestAmount));
  quote
      ->add_option("--charge", args.terms.charges,
                   "a dealer local charge beside the destination charge (repeatable, at most 5)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(number_from(0, kLargestAmount));
  bind(quote, [&args](const Desk& desk) {
    const velk::desk::Line line = desk.find_line(args.line);
    const velk::desk::Model model =
        desk.find_model(line, args.model, static_cast<int16_t>(args.style));
    desk.print_quote(line, model, args.package, args.picks, args.terms);
  });

  CLI::App* check = app.add_subcommand("check", "validate a catalogue before it is deployed");
  check->add_option("DIR", args.check_dir, "catalogue folder (default: as --catalogue)");
  bool checking = false;
  check->callback([&checking] { checking = true; });

  CLI::App* serve = app.add_subcommand("serve", "the desk as a page in a browser, over HTTP");
  velk::serve::Options serving;
  serve->add_option("--port", serving.port, "port to listen on (default 8600; 0: any free port)")
      ->check(CLI::Range(0, 65535));
  serve->add_option("--bind", serving.bind, "address to listen on (default 127.0.0.1)");
  bool serve_requested = false;
  serve->callback([&serve_requested] { serve_requested = true; });

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version);
  } catch (const CLI::ParseError& error) {
    app.exit(error);
    return kUsage;
  }
  if (args.codepage.empty()) {
    const char* env = std::getenv("VELK_CODEPAGE");
    if (env != nullptr) args.codepage = env;
  }
  const velk::text::CodePage* fallback = velk::text::code_page_named(args.codepage);
  if (!args.codepage.empty() && fallback == nullptr) {
    fmt::print(stderr, "velk: unknown code page \"{}\" (one of {})\n",
               velk::text::valid_utf8(args.codepage), velk::text::code_page_names());
    return kUsage;
  }
  if (checking) {
    const std::filesystem::path dir =
        !args.check_dir.empty() ? std::filesystem::path(args.check_dir)
                                : (args.catalogue.empty() ? default_catalogue()
                                                          : std::filesystem::path(args.catalogue));
    return velk::check::run(dir, args.json, fallback);
  }
  if (serve_requested) {
    serving.catalogue =
        args.catalogue.empty() ? default_catalogue() : std::filesystem::path(args.catalogue);
    serving.library = library_file();
    serving.fallback = fallback;
    return velk::serve::run(serving);
  }
  if (args.terms.terms.empty() || args.terms.downs.empty()) {
    fmt::print(stderr, "velk: --term and --down need at least one value\n");
    return kUsage;
  }
  return run_desk(args, fallback, command);
}

int main(int argc, char** argv) {
  // Catches what run_desk does not, such as filesystem or formatting errors, and exits with status
  // 1. The text goes out through fputs, which does not throw, so the handler cannot raise a second
  // exception.
  try {
    return run_velk(argc, argv);
  } catch (const std::exception& error) {
    std::fputs("velk: ", stderr);
    std::fputs(error.what(), stderr);
    std::fputs("\n", stderr);
    return kCatalogueProblem;
  }
}

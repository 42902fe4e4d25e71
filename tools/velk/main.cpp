// velk: the dealer's desk on the command line. A host of libvelk600.so for a salesperson, a
// support engineer or a script: model lines, models, profiles, specifications, features,
// colours, packages, the option menu and quotes, and a check of a catalogue before it is
// deployed.
//
// Exit status: 0 on success, 1 when the catalogue has a problem (a missing table, a message
// the library logged, a check finding), 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <CLI/CLI.hpp>

#include "catalogue.h"
#include "check.h"
#include "desk.h"
#include "host.h"
#include "text_encoding.h"

#ifndef VELK_DEFAULT_CATALOGUE
#define VELK_DEFAULT_CATALOGUE "."
#endif
#ifndef VELK_LIBRARY_FILE
#define VELK_LIBRARY_FILE "libvelk600.so"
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

std::filesystem::path default_catalogue() {
  const char* env = std::getenv("VELK_CATALOGUE");
  return env != nullptr && *env != '\0' ? env : VELK_DEFAULT_CATALOGUE;
}

std::filesystem::path library_file() {
  const char* env = std::getenv("VELK_LIBRARY");
  return env != nullptr && *env != '\0' ? env : VELK_LIBRARY_FILE;
}

void add_line(CLI::App* command, Arguments& args) {
  command->add_option("LINE", args.line, "model line: its number or a prefix of its name")
      ->required();
}

void add_model(CLI::App* command, Arguments& args) {
  add_line(command, args);
  command->add_option("MODEL", args.model, "model: its number in the style or a prefix of its name")
      ->required();
  command->add_option("--style", args.style, "style number for a numbered MODEL (default 0)")
      ->check(CLI::Range(0, 32767));
}

void add_package(CLI::App* command, Arguments& args) {
  add_model(command, args);
  command->add_option("PACKAGE", args.package, "package: its number or a prefix of its name")
      ->required();
  command->add_option("--pick", args.picks, "pick menu item N (repeatable, applied in order)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// The code page of the catalogue's texts: that of the first table whose header names one the
// tools know, else FALLBACK, else CP1252.
const velk::text::CodePage& catalogue_code_page(const std::filesystem::path& catalogue,
                                                const velk::text::CodePage* fallback) {
  for (const std::string& table : velk::desk::catalogue_table_names()) {
    const auto dbf = velk::desk::find_file(catalogue, table + ".DBF");
    const auto mark = dbf ? velk::text::table_code_page_mark(*dbf) : std::nullopt;
    if (mark && velk::text::code_page_of_mark(*mark) != nullptr)
      return *velk::text::code_page_of_mark(*mark);
  }
  return velk::text::code_page_or(fallback);
}

// Runs a listing or quote subcommand against the loaded library.
int run_desk(Arguments& args, const velk::text::CodePage* fallback,
             const std::function<void(const Desk&)>& command) {
  const std::filesystem::path catalogue =
      args.catalogue.empty() ? default_catalogue() : std::filesystem::path(args.catalogue);
  if (auto missing = velk::desk::missing_table(catalogue)) {
    fmt::print(stderr, "velk: {}\n", *missing);
    return kCatalogueProblem;
  }
  const velk::text::TextCodec codec(catalogue_code_page(catalogue, fallback));
  // Names typed in UTF-8 are matched against the catalogue's texts in its code page.
  for (std::string* name : {&args.line, &args.model, &args.package}) {
    std::string stored;
    std::size_t bad = 0;
    if (codec.from_utf8(*name, &stored, &bad)) *name = std::move(stored);
  }
  const velk::desk::ErrorLogWatch log(catalogue);
  int status = 0;
  {
    velk::desk::Host host;
    if (auto error = host.load(catalogue, library_file())) {
      fmt::print(stderr, "velk: {}\n", *error);
      return kCatalogueProblem;
    }
    try {
      command(Desk(host.api(), args.json, codec));
    } catch (const velk::desk::UsageError& error) {  // it may quote catalogue texts
      fmt::print(stderr, "velk: {}\n", codec.to_utf8(error.what()));
      status = kUsage;
    } catch (const velk::desk::CatalogueProblem& error) {
      fmt::print(stderr, "velk: {}\n", codec.to_utf8(error.what()));
      status = kCatalogueProblem;
    }
    std::fflush(stdout);
  }
  // What the library logged while it ran (loading and unloading included).
  const std::vector<std::string> messages = log.new_messages();
  for (const std::string& message : messages)
    fmt::print(stderr, "velk: the library logged: {}\n", codec.to_utf8(message));
  if (!messages.empty() && status == 0) status = kCatalogueProblem;
  return status;
}

}  // namespace

static int run_velk(int argc, char** argv) {
  Arguments args;
  CLI::App app{"velk: the dealer's desk over libvelk600 and a catalogue"};
  app.require_subcommand(1);
  app.fallthrough();
  app.add_option("--catalogue", args.catalogue,
                 "catalogue folder (default: $VELK_CATALOGUE, else the built sample catalogue)");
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
  quote->add_option("--tax", args.terms.tax, "tax rate, percent (default 6)");
  quote->add_option("--rate", args.terms.rate, "annual finance rate, percent (default 7.9)");
  quote
      ->add_option("--term", args.terms.terms,
                   "finance terms in months, such as 36,48,60 (default 60)")
      ->delimiter(',')
      ->check(CLI::Range(1, 600));
  quote->add_option("--lease-term", args.terms.lease_term, "lease term in months (default 36)")
      ->check(CLI::Range(1, 600));
  quote->add_option("--down", args.terms.downs, "down payments, such as 0,1000,2500 (default 0)")
      ->delimiter(',');
  quote->add_option("--trade", args.terms.trade, "trade-in allowance (default 0)");
  quote
      ->add_option("--charge", args.terms.charges,
                   "a dealer local charge beside the destination charge (repeatable, at most 5)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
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

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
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
  if (args.terms.terms.empty() || args.terms.downs.empty()) {
    fmt::print(stderr, "velk: --term and --down need at least one value\n");
    return kUsage;
  }
  return run_desk(args, fallback, command);
}

int main(int argc, char** argv) {
  try {
    return run_velk(argc, argv);
  } catch (const std::exception& error) {
    std::fputs("velk: ", stderr);
    std::fputs(error.what(), stderr);
    std::fputs("\n", stderr);
    return kCatalogueProblem;
  }
}

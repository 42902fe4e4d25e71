// velk-catalogue: builds catalogue tables from text sources and back, shows tags and keys,
// and makes synthetic catalogues.
//
// Exit status: 0 on success, 1 when a table or source cannot be read or written, 2 on a usage
// error.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>

#include "build_command.h"
#include "dump_command.h"
#include "inspect_command.h"
#include "staging.h"
#include "synth.h"

#ifndef VELK_VERSION
// Maps the command line to the commands and their results to the exit status. Each subcommand
// binds its arguments to local variables of run and has a callback that starts the work and stores
// its result in status. The callbacks run inside app.parse, so those variables must be set up
// before it and outlive it. Parse errors become 2 in run, and other standard exceptions travel up
// to main, which turns them into 1.
#define VELK_VERSION "unknown"
#endif

namespace {

// Replaces CLI11's own error numbers, so that each parse error ends with the same status.
constexpr int kUsage = 2;

int run_synth(int scale, const std::filesystem::path& dest) {
  using velk::catalogue_tool::Staging;
  // Declared first so that its destructor removes the half-written folder on each early return
  // below.
  Staging staging(dest);
  if (!staging.ok()) {
    std::cerr << staging.error() << "\n";
    return 1;
  }
  std::string error;
  if (!velk::catalogue_tool::write_synthetic_catalogue(scale, staging.path(), &error)) {
    std::cerr << error << "\n";
    return 1;
  }
  if (!staging.Commit()) {
    std::cerr << staging.error() << "\n";
    return 1;
  }
  std::cout << "synthetic catalogue of scale " << scale << " written to " << dest.string() << "\n";
  return 0;
}

// --codepage NAME and --raw of build and dump.
void add_text_options(CLI::App* command, std::string* codepage, bool* raw,
                      const char* codepage_help, const char* raw_help) {
  command->add_option("--codepage", *codepage, codepage_help);
  command->add_flag("--raw", *raw, raw_help);
}

// NAME as a code page into *PAGE (null for none); 2, a usage error, for an unknown name.
int code_page_option(const std::string& name, const velk::text::CodePage** page) {
  *page = velk::text::code_page_named(name);
  // An empty name means that no page was asked for and is no error; a null page with a name given
  // is.
  if (name.empty() || *page != nullptr) return 0;
  std::cerr << "velk-catalogue: unknown code page \"" << velk::text::valid_utf8(name)
            << "\" (one of " << velk::text::code_page_names() << ")\n";
  return 2;
}

int run(int argc, char** argv) {
  CLI::App app{"Catalogue tables: build them from text, dump them to text, look into their tags."};
  // Exactly one subcommand must be given, so a single callback sets status. None at all is a parse
  // error and ends with 2.
  app.require_subcommand(1);
  // The version is joined to the text by the preprocessor's neighbouring literals, so VELK_VERSION
  // must be defined as a string literal.
  app.set_version_flag("--version", "velk-catalogue " VELK_VERSION);
  int status = 0;

  std::string build_src;
  std::string build_dest;
  CLI::App* build = app.add_subcommand("build", "build the tables of a folder of text sources");
  build->add_option("SRC", build_src, "folder of TABLE.csv and TABLE.tags files")->required();
  build->add_option("DEST", build_dest, "folder that receives TABLE.DBF, .CDX and .FPT")
      ->required();
  std::string build_codepage;
  velk::catalogue_tool::SourceOptions build_options;
  add_text_options(build, &build_codepage, &build_options.raw,
                   "code page of the tables whose TABLE.tags gives none (their CSV is UTF-8)",
                   "the CSV holds the bytes to store, not UTF-8");
  build->callback([&] {
    // An unknown code page leaves 2 in status and the build does not start, so the destination
    // stays as it was.
    status = code_page_option(build_codepage, &build_options.code_page);
    if (status == 0)
      status = velk::catalogue_tool::run_build(build_src, build_dest, build_options, std::cout,
                                               std::cerr);
  });

  std::string dump_src;
  std::string dump_dest;
  CLI::App* dump = app.add_subcommand("dump", "write the text sources of a folder of tables");
  dump->add_option("SRC", dump_src, "folder of .DBF tables (with their .CDX and .FPT)")->required();
  dump->add_option("DEST", dump_dest, "folder that receives TABLE.csv and TABLE.tags")->required();
  std::string dump_codepage;
  velk::catalogue_tool::SourceOptions dump_options;
  add_text_options(dump, &dump_codepage, &dump_options.raw,
                   "code page of the tables whose header names none (default: $VELK_CODEPAGE, "
                   "else CP1252)",
                   "write the texts as stored, not as UTF-8");
  dump->callback([&] {
    // The environment counts only when --codepage is absent or empty. Its value goes through the
    // same lookup, so an unknown name there is a usage error too.
    if (dump_codepage.empty() && std::getenv("VELK_CODEPAGE") != nullptr)
      dump_codepage = std::getenv("VELK_CODEPAGE");
    status = code_page_option(dump_codepage, &dump_options.code_page);
    if (status == 0)
      status =
          velk::catalogue_tool::run_dump(dump_src, dump_dest, dump_options, std::cout, std::cerr);
  });

  std::string tags_table;
  bool tags_json = false;
  CLI::App* tags = app.add_subcommand("tags", "list the tags of a table's production index");
  tags->add_option("TABLE", tags_table, "the table (.DBF added when no extension is given)")
      ->required();
  tags->add_flag("--json", tags_json, "answer in JSON");
  tags->callback([&] {
    status = velk::catalogue_tool::run_tags(tags_table, tags_json, std::cout, std::cerr);
  });

  velk::catalogue_tool::KeysRequest keys_request;
  std::string keys_table;
  std::string seek_text;
  CLI::App* keys = app.add_subcommand("keys", "list the keys of a tag in tag order");
  keys->add_option("TABLE", keys_table, "the table (.DBF added when no extension is given)")
      ->required();
  keys->add_option("TAG", keys_request.tag, "the tag")->required();
  CLI::Option* seek = keys->add_option("--seek", seek_text, "start where the seek of TEXT lands");
  keys->add_option("--limit", keys_request.limit, "keys to list (0: all)")->capture_default_str();
  keys->add_flag("--json", keys_request.json, "answer in JSON");
  keys->callback([&] {
    keys_request.table = keys_table;
    // Asks whether the option was given, not whether its text is empty: a seek of an empty text
    // differs from a listing from the top.
    if (seek->count() > 0) keys_request.seek = seek_text;
    status = velk::catalogue_tool::run_keys(keys_request, std::cout, std::cerr);
  });

  int scale = 1;
  std::string synth_dest;
  CLI::App* synth = app.add_subcommand("synth", "write a synthetic catalogue");
  // A scale outside 1 to kMaxScale is refused while parsing, so run_synth does not see it.
  synth->add_option("--scale", scale, "size: 1 is about 1,000 models")
      ->check(CLI::Range(1, velk::catalogue_tool::kMaxScale));
  synth->add_option("DEST", synth_dest, "folder that receives the tables")->required();
  synth->callback([&] { status = run_synth(scale, synth_dest); });

  try {
    // Does the command's work as well as the parsing, since the callbacks run in here.
    app.parse(argc, argv);
  } catch (const CLI::Success& done) {  // --help, --version
    // Success derives from ParseError and must be caught first; otherwise --help would end with 2.
    // Here exit prints the help or version and returns 0.
    return app.exit(done);
  } catch (const CLI::ParseError& error) {
    // Called for the message it prints; the number it returns is dropped.
    app.exit(error);
    return kUsage;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Catching here also makes sure that the stack unwinds, so a Staging still open removes its
    // folder; an uncaught exception may end the program without that.
    return run(argc, argv);
  } catch (const std::exception& error) {  // a file system failure, say
    std::cerr << "velk-catalogue: " << error.what() << "\n";
    return 1;
  }
}

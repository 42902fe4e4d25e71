// velk-catalogue: builds catalogue tables from text sources and back, shows tags and keys,
// and makes synthetic catalogues.
#include <CLI/CLI.hpp>

#include <iostream>

#include "build_command.h"
#include "staging.h"
#include "synth.h"

namespace {

int run_synth(int scale, const std::filesystem::path& dest) {
  using velk::catalogue_tool::Staging;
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

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Catalogue tables: build them from text, dump them to text, look into their tags."};
  app.require_subcommand(1);
  int status = 0;

  std::string build_src;
  std::string build_dest;
  CLI::App* build = app.add_subcommand("build", "build the tables of a folder of text sources");
  build->add_option("SRC", build_src, "folder of TABLE.csv and TABLE.tags files")->required();
  build->add_option("DEST", build_dest, "folder that receives TABLE.DBF, .CDX and .FPT")
      ->required();
  build->callback([&] {
    status = velk::catalogue_tool::run_build(build_src, build_dest, std::cout, std::cerr);
  });

  int scale = 1;
  std::string synth_dest;
  CLI::App* synth = app.add_subcommand("synth", "write a synthetic catalogue");
  synth->add_option("--scale", scale, "size: 1 is about 1,000 models")
      ->check(CLI::Range(1, velk::catalogue_tool::kMaxScale));
  synth->add_option("DEST", synth_dest, "folder that receives the tables")->required();
  synth->callback([&] { status = run_synth(scale, synth_dest); });

  CLI11_PARSE(app, argc, argv);
  return status;
}

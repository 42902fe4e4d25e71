// velk-catalogue build SRC DEST: the tables of a folder of text sources.
#ifndef VELK_TOOLS_CATALOGUE_BUILD_COMMAND_H
#define VELK_TOOLS_CATALOGUE_BUILD_COMMAND_H

#include <filesystem>
#include <ostream>

#include "text_source.h"

namespace velk::catalogue_tool {

// Builds every TABLE.csv (with TABLE.tags) of SRC into TABLE.DBF/.CDX/.FPT in DEST, which is
// complete or untouched. Reports on OUT and ERR; returns the exit status.
int run_build(const std::filesystem::path& src, const std::filesystem::path& dest,
              const SourceOptions& options, std::ostream& out, std::ostream& err);

}  // namespace velk::catalogue_tool

#endif  // VELK_TOOLS_CATALOGUE_BUILD_COMMAND_H

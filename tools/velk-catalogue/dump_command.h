// velk-catalogue dump SRC DEST: the text sources of a folder of tables.
#ifndef VELK_TOOLS_CATALOGUE_DUMP_COMMAND_H
#define VELK_TOOLS_CATALOGUE_DUMP_COMMAND_H

#include <filesystem>
#include <ostream>

#include "text_source.h"

namespace velk::catalogue_tool {

// Writes TABLE.csv (and TABLE.tags when it has tags) into DEST for every .DBF table of SRC,
// read through the engine. What the writer cannot carry (field types, tag expressions, FOR
// clauses) is reported on ERR and still written as well as it can be. DEST is complete or
// untouched. Returns the exit status.
int run_dump(const std::filesystem::path& src, const std::filesystem::path& dest,
             const SourceOptions& options, std::ostream& out, std::ostream& err);

}  // namespace velk::catalogue_tool

#endif  // VELK_TOOLS_CATALOGUE_DUMP_COMMAND_H

// The text source of one table: TABLE.csv, with TABLE.tags beside it when the table has tags.
//
// TABLE.csv: the first row names the fields with their types, "MODLINECOD C(3)",
// "DESTCHRG N(8,2)", "STYLEFLAG L", "BORN D", "TEXT M"; a first column headed "*" marks
// deleted records with "*". Every further row is one record.
// TABLE.tags: one tag per line, "NAME: EXPRESSION", or "NAME DESCENDING: EXPRESSION", either
// followed by " FOR .NOT.DELETED()" for a tag without the deleted records; a line
// "codepage NAME" gives the table's code page (CP850, ...); blank lines and lines starting with
// '#' are comments.
//
// With a code page (from the tags file, else from the caller) the CSV's character and memo
// texts are UTF-8, stored in that code page, and the table's header names it; in the raw form
// they are the bytes to store. Without one, the bytes are stored as given and the header names
// no code page.
#ifndef VELK_TOOLS_CATALOGUE_TEXT_SOURCE_H
#define VELK_TOOLS_CATALOGUE_TEXT_SOURCE_H

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "text_encoding.h"
#include "writer/table_def.h"
#include "writer/table_writer.h"

namespace velk::catalogue_tool {

// Where a source is malformed and how.
struct SourceError {
  std::filesystem::path file;
  std::size_t line = 0;    // from 1; 0 when the fault is the file's as a whole
  std::size_t column = 0;  // from 1, in bytes
  std::string message;
  // "file:line:column: message".
  std::string text() const;
};

// The header cell text of FIELD ("DESTCHRG N(8,2)").
std::string header_cell(const writer::FieldDef& field);

// The line of a tags file that declares TAG.
std::string tag_line(const writer::TagDef& tag);

// The line of a tags file that gives the table's code page.
std::string code_page_line(const text::CodePage& page);

// How the CSV's texts are read.
struct SourceOptions {
  const text::CodePage* code_page = nullptr;  // when the tags file gives none
  bool raw = false;                           // the texts are the bytes to store
};

// Reads CSV (and TAGS, when given) into *WRITER, ready to write. The table is named after the
// CSV's file name. Returns false with *ERROR on the first fault.
bool read_table_source(const std::filesystem::path& csv,
                       const std::optional<std::filesystem::path>& tags,
                       const SourceOptions& options, writer::TableWriter* writer,
                       SourceError* error);

}  // namespace velk::catalogue_tool

#endif  // VELK_TOOLS_CATALOGUE_TEXT_SOURCE_H

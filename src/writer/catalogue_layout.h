// The schema of every catalogue of this project, defined once: each table's fields in order
// with their widths, its tags, and what the library does with each field. The tests' catalogue
// fixtures, `velk-catalogue synth`, `velk check` and the desk's table list all start from it;
// a test checks the sample catalogue's text sources against it.
#ifndef VELK_WRITER_CATALOGUE_LAYOUT_H
#define VELK_WRITER_CATALOGUE_LAYOUT_H

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "velk600.h"
#include "writer/table_def.h"

namespace velk::writer {

// How the library reaches a field.
enum class FieldRole {
  kNamed,      // read by its name
  kOrderOnly,  // only the key of the table's tag holds it (the labels' SEQ)
  kShade,      // one of COLORM's numbered colour shades, read as a set
};

// One field of a catalogue table: its layout, the widest value the library keeps (0: no limit
// of its own) and whether it holds a code (upper case, filling its field).
struct SchemaField {
  FieldDef def;
  int keep = 0;
  bool code = false;
  FieldRole role = FieldRole::kNamed;
};

// One tag and the fields the library's seeks in it begin with, in order.
struct SchemaTag {
  TagDef def;
  std::vector<std::string> seek_fields;
};

// One table: name without extension, fields in record order, tags (none: no index).
struct SchemaTable {
  std::string name;
  std::vector<SchemaField> fields;
  std::vector<SchemaTag> tags;

  // The table as the writer makes it.
  TableDef definition() const;
  // The field called NAME, or null.
  const SchemaField* field(std::string_view name) const;
};

// Every table the library reads, in the order they are checked.
const std::vector<SchemaTable>& catalogue_schema();

// The table called NAME of catalogue_schema(), or null.
const SchemaTable* schema_table(std::string_view name);

// Every table of catalogue_schema() as the writer makes it, by name. MODELLIN and MODEL carry
// no positional fields here (see the two functions below).
const std::map<std::string, TableDef, std::less<>>& catalogue_tables();

// Profile value i of a model line is field kFirstProfileField + i of MODELLIN (from 0): the
// two base prices, then one field C(kProfileWidth), PROF3, PROF4, ..., for each further label.
inline constexpr int kFirstProfileField = 4;
inline constexpr int kProfileWidth = 45;

// Specification code i of a model is field kFirstSpecField + i of MODEL (from 0): SPEC1,
// SPEC2, ..., each C(kSpecCodeWidth), after the fixed fields.
inline constexpr int kFirstSpecField = 8;
inline constexpr int kSpecCodeWidth = 5;

// MODELLIN with the profile fields of LABELS profile labels (the first two are the base
// prices, which it always has).
TableDef model_line_table(std::size_t labels);

// MODEL with the specification fields of LABELS specification labels.
TableDef model_table(std::size_t labels);

// The number of colour shades each colour of COLORM holds (R00..R69, G00..G69, B00..B69):
// the entries of the library's colours.
inline constexpr int kColourShades = VELK_COLOR_ENTRIES;

// The makes: the logical fields of CONFIG, one per make, named as MODELLIN's MAKE holds it.
std::vector<std::string> make_names();

}  // namespace velk::writer

#endif  // VELK_WRITER_CATALOGUE_LAYOUT_H

// The catalogue's tables. Field names, widths and tag expressions are those the library reads;
// the values a field keeps are those of the library's buffers.
#include "writer/catalogue_layout.h"

#include <algorithm>
#include <cstdio>

namespace velk::writer {

namespace {

// A character field whose whole width the library keeps, or KEEP characters of it.
SchemaField c(const char* name, int width, int keep = 0) {
  // KEEP may exceed WIDTH: c("CLR_NAME", 40, 255) makes a field 40 wide whose keep is 255, while
  // c("MAKE", 8) falls back to a keep of 8.
  return {{name, 'C', width, 0}, keep > 0 ? keep : width};
}
// A character field holding a code, kept whole.
SchemaField code(const char* name, int width) {
  return {{name, 'C', width, 0}, width, true};
}
// A character field only the tag's key reads.
SchemaField order(const char* name, int width) {
  // The zero keep and the false code flag are spelled out only because the role comes after them
  // in SchemaField's positional initialiser.
  return {{name, 'C', width, 0}, 0, false, FieldRole::kOrderOnly};
}
SchemaField n(const char* name, int width, int decimals = 0) {
  // The keep stays 0 here and in the two helpers below, which SchemaField defines as no limit of
  // the library's own.
  return {{name, 'N', width, decimals}};
}
SchemaField l(const char* name) {
  return {{name, 'L', 1, 0}};
}
SchemaField m(const char* name) {
  return {{name, 'M', 10, 0}};
}
// Tag NAME keyed on EXPRESSION, sought by SEEK first.
SchemaTag tag(const char* name, const char* expression, std::vector<std::string> seek) {
  // SEEK is taken by value, so a list shared between tables is copied for each tag and only that
  // copy is moved from.
  return {{name, expression}, std::move(seek)};
}

std::string two_digits(int i) {
  char text[8];
  // Pads to at least two digits, 7 giving "07", so the names match COLORM's fixed form; a longer
  // number would be cut to the buffer, not run past it.
  std::snprintf(text, sizeof text, "%02d", i);
  return text;
}

SchemaTable colour_shades() {
  SchemaTable table{
      "COLORM",
      {code("MLL_CODE", 3), code("CLR_CODE", 4)},
      {tag("COLORM", "UPPER(MLL_CODE+CLR_CODE)", {"MLL_CODE"})},
  };
  // The channels are laid out one after another, not interleaved: with 70 shades each, R00 is
  // field 2, G00 field 72 and B00 field 142, behind the two codes.
  for (const char* channel : {"R", "G", "B"}) {
    for (int i = 0; i < kColourShades; ++i) {
      table.fields.push_back({{channel + two_digits(i), 'N', 4, 0}, 0, false, FieldRole::kShade});
    }
  }
  return table;
}

// The order of the fields is the record order, and two constants in the header count on it:
// LOBASEPRIC must stay field 4 of MODELLIN (kFirstProfileField), and MODEL must keep exactly eight
// fixed fields (kFirstSpecField). Adding or moving a field ahead of those positions means changing
// the constant too.
std::vector<SchemaTable> make_schema() {
  // Shared by POPTION, COPTION and OPTIONCC; the keys of the last two go on with a fourth field
  // that their seeks do not begin with.
  const std::vector<std::string> packages = {"MOD_CODE", "PKG_CODE", "OPT_CODE"};
  return {
      {"CONFIG", {l("VELK"), l("SORANTE"), l("BALDIVO")}, {}},
      {"MODELLIN",
       {c("MAKE", 8), code("MODLINECOD", 3), c("MODLINENAM", 23), l("STYLEFLAG"),
        n("LOBASEPRIC", 10, 2), n("HIBASEPRIC", 10, 2), n("DESTCHRG", 8, 2), c("CARCLIP", 15)},
       {tag("MLL_MAKE", "UPPER(MAKE)", {"MAKE"}),
        tag("MLL_CODE", "UPPER(MODLINECOD)", {"MODLINECOD"})}},
      {"MODLILAB", {order("SEQ", 3), c("LABEL", 30)}, {tag("MODLILAB", "SEQ", {})}},
      {"STYLE",
       {code("MLL_CODE", 3), c("STY_CODE", 3), c("STY_NAME", 30)},
       {tag("STY_MLL", "UPPER(MLL_CODE+STY_CODE)", {"MLL_CODE", "STY_CODE"}),
        tag("STY_COD", "UPPER(STY_CODE+MLL_CODE)", {"STY_CODE"})}},
      {"MODEL",
       {code("MLL_CODE", 3), c("STY_CODE", 3), code("MOD_CODE", 4), c("MODEL_NAME", 50),
        n("MSRP", 10, 2), n("LEASE_ADJ1", 6, 2), n("LEASE_ADJ2", 6, 2), n("LEASE_ADJ3", 6, 2)},
       {tag("MODEL", "UPPER(MLL_CODE+STY_CODE+MOD_CODE)", {"MLL_CODE", "STY_CODE", "MOD_CODE"})}},
      {"MODELLAB", {order("SEQ", 3), c("LABEL", 30)}, {tag("MODELLAB", "SEQ", {})}},
      {"SPEC", {c("CODE", 5), c("TYPE", 1), c("TEXT", 250)}, {tag("SPEC", "CODE", {"CODE"})}},
      {"SPEC_CAT", {c("TYPE", 1), c("TEXT", 30)}, {}},
      {"OPTIONP",
       {code("MOD_CODE", 4), code("PKG_CODE", 3), c("PKG_NAME", 4), n("PRICE", 10, 2),
        n("SAVINGS", 10, 2)},
       {tag("OPTIONP", "MOD_CODE+PKG_CODE", {"MOD_CODE", "PKG_CODE"})}},
      {"POPTION",
       {code("MOD_CODE", 4), code("PKG_CODE", 3), code("OPT_CODE", 4), n("PRICE", 10, 2),
        c("AUTOSELECT", 1)},
       {tag("POPTION", "MOD_CODE+PKG_CODE+OPT_CODE", packages)}},
      {"OPTION",
       {code("OPT_CODE", 4), c("CLASS", 1), m("TEXT")},
       {tag("OPTION", "OPT_CODE", {"OPT_CODE"})}},
      {"COPTION",
       {code("MOD_CODE", 4), code("PKG_CODE", 3), code("OPT_CODE", 4), code("OPT_ADD", 4),
        n("PRICE", 10, 2)},
       {tag("COPTION", "MOD_CODE+PKG_CODE+OPT_CODE+OPT_ADD", packages)}},
      {"OPTIONCC",
       {code("MOD_CODE", 4), code("PKG_CODE", 3), code("OPT_CODE", 4), code("OPT_ADJ", 4),
        n("PRICE", 10, 2)},
       {tag("OPTIONCC", "MOD_CODE+PKG_CODE+OPT_CODE+OPT_ADJ", packages)}},
      colour_shades(),
      // A colour name and a feature text fill the library's 256-byte buffers.
      {"COLOR",
       {code("CLR_CODE", 4), c("CLR_NAME", 40, 255)},
       {tag("COLOR", "CLR_CODE", {"CLR_CODE"})}},
      {"FEAT_CAT", {c("TYPE", 3), c("TEXT", 30)}, {}},
      {"FEATLINK",
       {code("MOD_CODE", 4), code("CODE", 4)},
       {tag("FEATLINK", "UPPER(MOD_CODE+CODE)", {"MOD_CODE"})}},
      {"FEATTEXT",
       {code("CODE", 4), c("TYPE", 3), c("TEXT", 100, 255)},
       {tag("FEATTEXT", "CODE", {"CODE"})}},
  };
}

// Inserts COUNT fields named PREFIX<first>, PREFIX<first + 1>, ... of WIDTH at position AT.
void insert_fields(TableDef& table, std::size_t at, const std::string& prefix, std::size_t first,
                   std::size_t count, int width) {
  std::vector<FieldDef> fields;
  for (std::size_t i = 0; i < count; ++i) {
    fields.push_back({prefix + std::to_string(first + i), 'C', width, 0});
  }
  // An iterator past the end would be undefined, so a position beyond the last field becomes an
  // append.
  at = std::min(at, table.fields.size());
  // One insertion of the whole run keeps the numbered fields in ascending order; the fields from
  // AT on move back by COUNT.
  table.fields.insert(table.fields.begin() + static_cast<std::ptrdiff_t>(at), fields.begin(),
                      fields.end());
}

}  // namespace

TableDef SchemaTable::definition() const {
  // Only the layout is carried over: keep, code, role and the seek fields stay behind in the
  // schema.
  TableDef def{name, {}, {}};
  for (const SchemaField& f : fields) def.fields.push_back(f.def);
  for (const SchemaTag& t : tags) def.tags.push_back(t.def);
  return def;
}

// The match is exact, case included. The pointer leads into this table's own vector, so it holds
// only while the table lives and its fields are not changed.
const SchemaField* SchemaTable::field(std::string_view field_name) const {
  const auto found = std::find_if(fields.begin(), fields.end(), [field_name](const SchemaField& f) {
    return f.def.name == field_name;
  });
  return found != fields.end() ? &*found : nullptr;
}

const std::vector<SchemaTable>& catalogue_schema() {
  // Built once, on the first call, and const from then on, so the pointers schema_table hands out
  // stay valid until the program's static objects are destroyed.
  static const std::vector<SchemaTable> schema = make_schema();
  return schema;
}

const SchemaTable* schema_table(std::string_view name) {
  const std::vector<SchemaTable>& schema = catalogue_schema();
  const auto found = std::find_if(schema.begin(), schema.end(),
                                  [name](const SchemaTable& t) { return t.name == name; });
  return found != schema.end() ? &*found : nullptr;
}

const std::map<std::string, TableDef, std::less<>>& catalogue_tables() {
  static const std::map<std::string, TableDef, std::less<>> tables = [] {
    std::map<std::string, TableDef, std::less<>> out;
    // emplace keeps the first entry of a name, so a second table of the same name in the schema
    // would be dropped here without notice.
    for (const SchemaTable& table : catalogue_schema()) out.emplace(table.name, table.definition());
    return out;
  }();
  return tables;
}

TableDef model_line_table(std::size_t labels) {
  // A copy, so the insertion below leaves the shared map as it was; at() throws if the schema has
  // no such table.
  TableDef table = catalogue_tables().at("MODELLIN");
  // The two base prices are profile values 0 and 1; the others follow them.
  if (labels > 2) {
    // With 4 labels, PROF3 and PROF4 become fields 6 and 7 and DESTCHRG moves from 6 to 8, so
    // profile value i is still field 4 + i. The test above also keeps the unsigned labels - 2 from
    // wrapping to a huge count for 0 or 1 label.
    insert_fields(table, kFirstProfileField + 2, "PROF", 3, labels - 2, kProfileWidth);
  }
  return table;
}

TableDef model_table(std::size_t labels) {
  TableDef table = catalogue_tables().at("MODEL");
  // The position equals the number of fixed fields, so the codes go at the end, SPEC1 being field
  // 8; 0 labels add nothing.
  insert_fields(table, kFirstSpecField, "SPEC", 1, labels, kSpecCodeWidth);
  return table;
}

std::vector<std::string> make_names() {
  std::vector<std::string> names;
  // The lookups here are dereferenced untested: MODELLIN with its MAKE field, and CONFIG, must
  // stay in make_schema.
  const SchemaTable& lines = *schema_table("MODELLIN");
  const auto width = static_cast<std::size_t>(lines.field("MAKE")->def.width);
  for (const SchemaField& make : schema_table("CONFIG")->fields) {
    std::string name = make.def.name;
    // Blanks fill the name to MAKE's width, so a seven-letter make gets one at width 8; the max
    // keeps resize from cutting a name longer than the field.
    name.resize(std::max(width, name.size()), ' ');
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace velk::writer

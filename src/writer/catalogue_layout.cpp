// The catalogue's tables. Field names, widths and tag expressions are those the library reads.
#include "writer/catalogue_layout.h"

#include <cstdio>

namespace velk::writer {

namespace {

// Builds the table definitions once, on first use, into a map that callers share by const
// reference. Two tables also depend on a number of labels: their functions copy the map's entry
// and insert numbered character fields into the copy, so the shared definitions stay as built.
// Field order matters throughout, since each list is kept in the order given here.
FieldDef c(const char* name, int width) {
  return {name, 'C', width, 0};
}
FieldDef n(const char* name, int width, int decimals = 0) {
  return {name, 'N', width, decimals};
}
FieldDef l(const char* name) {
  return {name, 'L', 1, 0};
}
// The width is 10 whatever the text's length, because a memo field holds a block reference in the
// record and the text lies outside it.
FieldDef m(const char* name) {
  return {name, 'M', 10, 0};
}

// Pads with a zero, so 7 gives "07"; shade numbers stop at 69 and therefore take exactly two
// digits.
std::string two_digits(int i) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", i);
  return text;
}

TableDef colour_shades() {
  TableDef table{
      "COLORM", {c("MLL_CODE", 3), c("CLR_CODE", 4)}, {{"COLORM", "UPPER(MLL_CODE+CLR_CODE)"}}};
  // The channel is the outer loop, so the 70 R fields come first, then G, then B. With the two
  // code fields in front, G05 is at index 2 + 70 + 5 = 77.
  for (const char* channel : {"R", "G", "B"}) {
    for (int i = 0; i < kColourShades; ++i) {
      table.fields.push_back({channel + two_digits(i), 'N', 4, 0});
    }
  }
  return table;
}

std::map<std::string, TableDef, std::less<>> make_tables() {
  std::map<std::string, TableDef, std::less<>> tables;
  // The map's pair copies its key from table.name before the move empties the table. A repeated
  // name would leave the earlier entry in place.
  auto add = [&tables](TableDef table) { tables.emplace(table.name, std::move(table)); };
  add({"CONFIG", {l("VELK"), l("SORANTE"), l("BALDIVO")}, {}});
  add({"MODELLIN",
       {c("MAKE", 8), c("MODLINECOD", 3), c("MODLINENAM", 23), l("STYLEFLAG"),
        n("LOBASEPRIC", 10, 2), n("HIBASEPRIC", 10, 2), n("DESTCHRG", 8, 2), c("CARCLIP", 15)},
       {{"MLL_MAKE", "UPPER(MAKE)"}, {"MLL_CODE", "UPPER(MODLINECOD)"}}});
  add({"MODLILAB", {c("SEQ", 3), c("LABEL", 30)}, {{"MODLILAB", "SEQ"}}});
  // Both tags cover the same two codes in opposite order: STY_MLL groups the styles of one model
  // line, STY_COD the model lines sharing a style code.
  add({"STYLE",
       {c("MLL_CODE", 3), c("STY_CODE", 3), c("STY_NAME", 30)},
       {{"STY_MLL", "UPPER(MLL_CODE+STY_CODE)"}, {"STY_COD", "UPPER(STY_CODE+MLL_CODE)"}}});
  add({"MODEL",
       {c("MLL_CODE", 3), c("STY_CODE", 3), c("MOD_CODE", 4), c("MODEL_NAME", 50), n("MSRP", 10, 2),
        n("LEASE_ADJ1", 6, 2), n("LEASE_ADJ2", 6, 2), n("LEASE_ADJ3", 6, 2)},
       {{"MODEL", "UPPER(MLL_CODE+STY_CODE+MOD_CODE)"}}});
  add({"MODELLAB", {c("SEQ", 3), c("LABEL", 30)}, {{"MODELLAB", "SEQ"}}});
  add({"SPEC", {c("CODE", 5), c("TYPE", 1), c("TEXT", 250)}, {{"SPEC", "CODE"}}});
  add({"SPEC_CAT", {c("TYPE", 1), c("TEXT", 30)}, {}});
  add({"OPTIONP",
       {c("MOD_CODE", 4), c("PKG_CODE", 3), c("PKG_NAME", 4), n("PRICE", 10, 2),
        n("SAVINGS", 10, 2)},
       {{"OPTIONP", "MOD_CODE+PKG_CODE"}}});
  add({"POPTION",
       {c("MOD_CODE", 4), c("PKG_CODE", 3), c("OPT_CODE", 4), n("PRICE", 10, 2),
        c("AUTOSELECT", 1)},
       {{"POPTION", "MOD_CODE+PKG_CODE+OPT_CODE"}}});
  add({"OPTION", {c("OPT_CODE", 4), c("CLASS", 1), m("TEXT")}, {{"OPTION", "OPT_CODE"}}});
  add({"COPTION",
       {c("MOD_CODE", 4), c("PKG_CODE", 3), c("OPT_CODE", 4), c("OPT_ADD", 4), n("PRICE", 10, 2)},
       {{"COPTION", "MOD_CODE+PKG_CODE+OPT_CODE+OPT_ADD"}}});
  add({"OPTIONCC",
       {c("MOD_CODE", 4), c("PKG_CODE", 3), c("OPT_CODE", 4), c("OPT_ADJ", 4), n("PRICE", 10, 2)},
       {{"OPTIONCC", "MOD_CODE+PKG_CODE+OPT_CODE+OPT_ADJ"}}});
  add(colour_shades());
  add({"COLOR", {c("CLR_CODE", 4), c("CLR_NAME", 40)}, {{"COLOR", "CLR_CODE"}}});
  add({"FEAT_CAT", {c("TYPE", 3), c("TEXT", 30)}, {}});
  add({"FEATLINK", {c("MOD_CODE", 4), c("CODE", 4)}, {{"FEATLINK", "UPPER(MOD_CODE+CODE)"}}});
  add({"FEATTEXT", {c("CODE", 4), c("TYPE", 3), c("TEXT", 100)}, {{"FEATTEXT", "CODE"}}});
  return tables;
}

// Inserts COUNT fields named PREFIX<first>, PREFIX<first + 1>, ... after the field AFTER.
void insert_fields(TableDef& table, const std::string& after, const std::string& prefix,
                   std::size_t first, std::size_t count, int width) {
  // AFTER must name a field of TABLE, since the insertion point is one past the index found here.
  std::size_t at = 0;
  while (at < table.fields.size() && table.fields[at].name != after) ++at;
  std::vector<FieldDef> fields;
  for (std::size_t i = 0; i < count; ++i) {
    fields.push_back({prefix + std::to_string(first + i), 'C', width, 0});
  }
  table.fields.insert(table.fields.begin() + static_cast<std::ptrdiff_t>(at + 1), fields.begin(),
                      fields.end());
}

}  // namespace

const std::map<std::string, TableDef, std::less<>>& catalogue_tables() {
  static const std::map<std::string, TableDef, std::less<>> tables = make_tables();
  return tables;
}

TableDef model_line_table(std::size_t labels) {
  // This is a copy, so the insertion below leaves the shared map alone.
  TableDef table = catalogue_tables().at("MODELLIN");
  // The test also guards the unsigned subtraction, which would wrap for 0 or 1 labels. With 5
  // labels the count is 3, giving PROF3 to PROF5.
  if (labels > 2) insert_fields(table, "HIBASEPRIC", "PROF", 3, labels - 2, 45);
  return table;
}

TableDef model_table(std::size_t labels) {
  TableDef table = catalogue_tables().at("MODEL");
  // Zero labels insert nothing; 3 labels add SPEC1 to SPEC3.
  insert_fields(table, "LEASE_ADJ3", "SPEC", 1, labels, 5);
  return table;
}

}  // namespace velk::writer

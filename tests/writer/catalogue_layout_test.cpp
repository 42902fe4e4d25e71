// The catalogue schema holds together: positional fields where their constants say, tags
// sought by the beginning of their keys, codes and kept widths on character fields, and every
// tag expression one the writer can build.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "writer/catalogue_layout.h"
#include "writer/key_expression.h"
#include "writer/record_layout.h"

namespace velk::writer {
namespace {

// Checks the catalogue's table definitions against the constants and key expressions that depend
// on them, without writing a catalogue. Some tests build tables with a chosen number of variable
// fields and look at their positions; others walk the whole schema, so a table added there is
// covered too. key_fields splits a tag's expression into field names, which the tag and field
// tests compare with what the schema declares.
std::vector<std::string> names_of(const TableDef& table) {
  std::vector<std::string> names;
  for (const FieldDef& field : table.fields) names.push_back(field.name);
  return names;
}

// The fields a key expression of field names, "+" and UPPER() joins, in order.
std::vector<std::string> key_fields(std::string expression) {
  // Drops the six characters of the opening and the closing bracket: UPPER(A+B) has 10 characters,
  // and the 3 from position 6 are A+B.
  if (expression.starts_with("UPPER(")) expression = expression.substr(6, expression.size() - 7);
  std::vector<std::string> fields;
  // The end is clamped to the length, so the last field is taken and the position then passes the
  // length. For A+B the starts are 0 and 2, and 4 ends the loop.
  for (std::size_t at = 0; at <= expression.size();) {
    const std::size_t end = std::min(expression.find('+', at), expression.size());
    fields.push_back(expression.substr(at, end - at));
    at = end + 1;
  }
  return fields;
}

TEST(CatalogueSchema, PositionalFieldsSitWhereTheirConstantsSay) {
  const TableDef lines = model_line_table(4);
  // Stops the test before the indexing below could run past the fields.
  ASSERT_GT(lines.fields.size(), std::size_t{kFirstProfileField + 3});
  EXPECT_EQ(lines.fields[kFirstProfileField].name, "LOBASEPRIC");
  EXPECT_EQ(lines.fields[kFirstProfileField + 1].name, "HIBASEPRIC");
  // The two price fields take the first two profile places, so the numbered names begin at PROF3.
  for (int i = 2; i < 4; ++i) {
    const FieldDef& field = lines.fields[static_cast<std::size_t>(kFirstProfileField + i)];
    EXPECT_EQ(field.name, "PROF" + std::to_string(i + 1));
    EXPECT_EQ(field.width, kProfileWidth);
  }
  EXPECT_EQ(names_of(model_line_table(2)), names_of(catalogue_tables().at("MODELLIN")));

  // With no specifications the table ends just where the first one would go, so these fields come
  // last.
  EXPECT_EQ(model_table(0).fields.size(), std::size_t{kFirstSpecField});
  const TableDef models = model_table(3);
  ASSERT_EQ(models.fields.size(), std::size_t{kFirstSpecField + 3});
  for (int i = 0; i < 3; ++i) {
    const FieldDef& field = models.fields[static_cast<std::size_t>(kFirstSpecField + i)];
    EXPECT_EQ(field.name, "SPEC" + std::to_string(i + 1));
    EXPECT_EQ(field.width, kSpecCodeWidth);
  }
}

TEST(CatalogueSchema, EachTagIsABuildableKeySoughtByItsBeginning) {
  for (const SchemaTable& table : catalogue_schema()) {
    const TableDef def = table.definition();
    RecordLayout layout;
    ASSERT_TRUE(RecordLayout::Make(def, &layout).ok()) << table.name;
    for (const SchemaTag& tag : table.tags) {
      SCOPED_TRACE(table.name + " " + tag.def.name);
      KeyExpression key;
      EXPECT_TRUE(KeyExpression::Parse(tag.def.expression, layout, &key).ok());
      const std::vector<std::string> fields = key_fields(tag.def.expression);
      // Needed before std::equal, which reads as many key fields as there are seek fields. For the
      // key A+B, seeking by A passes and seeking by B alone fails.
      ASSERT_LE(tag.seek_fields.size(), fields.size());
      EXPECT_TRUE(std::equal(tag.seek_fields.begin(), tag.seek_fields.end(), fields.begin()));
    }
  }
}

TEST(CatalogueSchema, CodesAndKeptWidthsAreOnCharacterFields) {
  for (const SchemaTable& table : catalogue_schema()) {
    // Gathers the fields of all the table's tags, as a field kept only for ordering may be used by
    // any one of them.
    std::vector<std::string> keyed;
    for (const SchemaTag& tag : table.tags) {
      for (const std::string& field : key_fields(tag.def.expression)) keyed.push_back(field);
    }
    for (const SchemaField& field : table.fields) {
      SCOPED_TRACE(table.name + " " + field.def.name);
      // Compares addresses, not contents: two fields of the same name could not both pass, since a
      // lookup gives one entry.
      EXPECT_EQ(table.field(field.def.name), &field);
      if (field.keep > 0) {
        EXPECT_EQ(field.def.type, 'C');
      }
      if (field.code) {
        EXPECT_EQ(field.keep, field.def.width);  // a code fills its field
      }
      if (field.role == FieldRole::kOrderOnly) {
        EXPECT_NE(std::find(keyed.begin(), keyed.end(), field.def.name), keyed.end());
      }
    }
  }
  EXPECT_EQ(schema_table("NOSUCH"), nullptr);
}

TEST(CatalogueSchema, ColourShadesAndMakesComeFromTheirTables) {
  const SchemaTable& colours = *schema_table("COLORM");
  EXPECT_EQ(std::count_if(colours.fields.begin(), colours.fields.end(),
                          [](const SchemaField& f) { return f.role == FieldRole::kShade; }),
            3 * kColourShades);
  EXPECT_NE(colours.field("B69"), nullptr);
  // A make is a logical field of CONFIG, named as MODELLIN's 8-wide MAKE holds it.
  EXPECT_EQ(schema_table("MODELLIN")->field("MAKE")->def.width, 8);
  // The trailing spaces matter: each name is padded to the 8 characters of the MAKE field.
  EXPECT_EQ(make_names(), (std::vector<std::string>{"VELK    ", "SORANTE ", "BALDIVO "}));
}

}  // namespace
}  // namespace velk::writer

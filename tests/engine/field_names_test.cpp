// Field lookup by name: the slot table, its one-word fast path and its list of names without
// a slot must answer as a plain search of the fields does (the first field whose name equals
// the wanted one without regard to case and trailing blanks).
#include "engine/field_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table.h"
#include "engine/text.h"

namespace velk::engine {
namespace {

std::string folded(std::string_view name) {
  std::string out(trim_right(name));
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

int plain_find(const std::vector<FieldInfo>& fields, std::string_view name) {
  const std::string wanted = folded(name);
  for (size_t i = 0; i < fields.size(); ++i) {
    if (folded(fields[i].name) == wanted) return static_cast<int>(i);
  }
  return -1;
}

// LETTER then I in decimal (built by appending: GCC 12 warns falsely on "F" + to_string()).
std::string numbered(const char* letter, int i) {
  std::string name = letter;
  name += std::to_string(i);
  return name;
}

std::vector<FieldInfo> fields_named(const std::vector<std::string>& names) {
  std::vector<FieldInfo> fields;
  for (const std::string& name : names) fields.push_back(FieldInfo{name});
  return fields;
}

// NAMES looked up by FIND both as C strings (when they hold no NUL) and as views, each answer
// compared with the plain search's.
void expect_plain_answers(const FieldNames& find, const std::vector<FieldInfo>& fields,
                          const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const int expected = plain_find(fields, name);
    EXPECT_EQ(find.find(std::string_view(name)), expected) << '"' << name << '"';
    if (name.find('\0') == std::string::npos) {
      EXPECT_EQ(find.find(name.c_str()), expected) << '"' << name << '"';
    }
  }
}

// Names of every length a lookup handles differently: one word (up to 8 bytes), two words (up
// to 11), longer than any field's (12 to 15), longer than the fast reading (16 or more, found
// only when the rest is blanks), with trailing blanks or NULs, bytes past ASCII and
// punctuation next to the letters (which must not fold), and a repeated name.
TEST(FieldNameLookup, AnswerAsAPlainSearchForNamesOfEveryShape) {
  const std::vector<std::string> names = {
      "CODE", "R00",      "G00", "B69", "A",    "MLL_CODE", "CLR_CODE",  "NINE_BYTE", "ELEVEN_BYTE",
      "AB C", "\xe1\xc1", "X[Y", "X{Y", "code", "EIGHT_BY", "  LEADING", "TRAILING  "};
  const std::vector<FieldInfo> fields = fields_named(names);
  const FieldNames find(fields);
  EXPECT_EQ(find.unslotted(), 0u);
  expect_plain_answers(find, fields,
                       {"CODE",
                        "code",
                        "Code  ",
                        "R00",
                        "r00",
                        "g00",
                        "b69",
                        "B70",
                        "a",
                        "A ",
                        "",
                        " ",
                        "mll_code",
                        "Mll_Code    ",
                        "clr_codE",
                        "nine_byte",
                        "Nine_Byte ",
                        "eleven_byte",
                        "ELEVEN_BYTE       ",
                        "ELEVEN_BYTEX",
                        "ELEVEN_BYTEXYZW",
                        "ELEVEN_BYTEXYZWV",
                        "ELEVEN_BYTE         X",
                        "ab c",
                        "AB  C",
                        "\xe1\xc1",
                        "\xc1\xc1",
                        "x[y",
                        "X{Y",
                        "x{y",
                        "X;Y",
                        "EIGHT_BY",
                        "eight_by  ",
                        "EIGHT_BYT",
                        "  leading",
                        "LEADING",
                        "trailing",
                        "TRAILING  ",
                        std::string("CODE\0", 5),
                        std::string("CO\0DE", 5),
                        "EIGHT_BY                "});
}

// A table with too few slots for its names puts the rest in the list, and every name is
// still found, by the fast path's fallback as by the general lookup.
TEST(FieldNameLookup, NamesWithoutASlotAreStillFound) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back(numbered("F", i));
  names.push_back("LONG_NAME_1");
  names.emplace_back("f7");  // the same name as field 7
  const std::vector<FieldInfo> fields = fields_named(names);
  const FieldNames find(fields, 16);
  EXPECT_GE(find.unslotted(), names.size() - 1 - 16);
  std::vector<std::string> wanted = names;
  wanted.insert(wanted.end(), {"f39", "F40", "long_name_1 ", "", "F", "G1"});
  expect_plain_answers(find, fields, wanted);
  // The fast path answers a short name with a slot and leaves the others to find().
  for (int i = 0; i < 40; ++i) {
    const std::string name = numbered("f", i);
    const int answer = find.find_short(name.c_str());
    EXPECT_TRUE(answer == i || answer == FieldNames::kUndecided) << name << ": " << answer;
  }
}

// Random tables of names from a small alphabet (so that names repeat and differ only in case
// or blanks), looked up by their own names in other cases and by names that are not there.
TEST(FieldNameLookup, RandomTablesAnswerAsAPlainSearch) {
  const char* full = std::getenv("VELK_FULL_PROPERTY");
  const int tables = full != nullptr && std::string(full) == "1" ? 2000 : 100;
  const std::string alphabet = "aAbB0_ \xe1\xc1{[";
  std::mt19937 random(600);
  auto any_name = [&](size_t most) {
    std::string name(random() % (most + 1), ' ');
    for (char& c : name) c = alphabet[random() % alphabet.size()];
    return name;
  };
  for (int t = 0; t < tables; ++t) {
    std::vector<std::string> names(1 + random() % 300);
    for (std::string& name : names) name = any_name(11);
    const std::vector<FieldInfo> fields = fields_named(names);
    const FieldNames find(fields);
    std::vector<std::string> wanted;
    for (const std::string& name : names) {
      std::string other = name;
      for (char& c : other) {
        if (random() % 2 != 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      other.append(random() % 3, ' ');
      wanted.push_back(other);
      wanted.push_back(any_name(17));
    }
    expect_plain_answers(find, fields, wanted);
  }
}

}  // namespace
}  // namespace velk::engine

// Where the committed fixture sets live, where their compressed tables are unpacked, and the
// deep table written at test time.
#include "fixture_files.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "writer/table_writer.h"

namespace velk::testing {

// Resolves fixture names to folders set by build-time macros, and generates one large table with
// indexes and a memo file on first request. That table comes from a loop that turns each record
// number, plus draws from one generator shared by all records, into a row of text values for the
// table writer. Because the generator's state carries over, adding, removing or skipping a draw
// changes the random values of the records after it.
std::filesystem::path fixture_dir(std::string_view name) {
  return std::filesystem::path(VELK_TEST_FIXTURES) / name;
}

std::filesystem::path unpacked_fixture_dir(std::string_view name) {
  return std::filesystem::path(VELK_UNPACKED_FIXTURES) / name;
}

namespace {

// A fixed generator, so every run writes the same records (the standard distributions are not
// the same everywhere; this is).
class Sequence {
 public:
  uint32_t below(uint32_t n) {
    // The unsigned multiplication wraps modulo 2^64 by design. The low bits of such a generator
    // repeat quickly, so the result uses the top 31; n must not be zero.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33) % n;
  }

 private:
  uint64_t state_ = 20260101;
};

// Takes 0 to leave the name as it is, 1 for capitals and 2 for lower case. The cast to unsigned
// char matters because toupper and tolower are undefined for negative values.
std::string cased(std::string name, uint32_t how) {
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (how == 1) c = static_cast<char>(std::toupper(byte));
    if (how == 2) c = static_cast<char>(std::tolower(byte));
  }
  return name;
}

// The values of record R (1-based), one per field.
std::vector<std::string> deep_record(uint32_t r, Sequence& random) {
  // The longest name has 29 characters, so with the leading blank added below it just fits the 30
  // of NAME.
  static const std::array<const char*, 12> kNames = {"Ford Focus LE",
                                                     "Toyota Yaris",
                                                     "Ford",
                                                     "Honda Civic Touring",
                                                     "Velk Calvora Plus",
                                                     "Sorante Lumeo Sport Wagon",
                                                     "Baldivo Stellor",
                                                     "Arden",
                                                     "Mercer Grand Tourer Executive",
                                                     "Velk Brenna 4-door LX",
                                                     "Toyota Yaris Cross",
                                                     "Kestrel Van 2.2 Diesel Long"};
  static const std::array<const char*, 11> kGroups = {"CAR", "SUV", "TRK", "VAN", "BUS", "CPE",
                                                      "WGN", "EV",  "MC",  "",    "OLD"};
  char code[8];
  // Record 12345 gives "BA2345": 12345 / 10000 picks B, 12345 / 260000 picks A, and the remainder
  // fills four digits.
  std::snprintf(code, sizeof code, "%c%c%04u", 'A' + static_cast<char>(r / 10000 % 26),
                'A' + static_cast<char>(r / 260000 % 26), r % 10000);
  std::string code_text = code;
  if (r % 50 == 0) code_text = cased(code_text, 2);  // lower-case letters sort after the rest
  // Shortening makes duplicate keys: records 122 and 183 both end up as "AA01".
  if (r % 61 == 0) code_text.resize(4);              // shorter codes end in blanks
  std::string name;
  switch (random.below(20)) {
    case 0:
      break;  // blank
    case 1:
      name = std::string(" ") + kNames[random.below(kNames.size())];
      break;
    case 2:  // fills the field, cut short
      name = std::string(kNames[random.below(kNames.size())]) + " Limited Edition Extra";
      name.resize(30);
      break;
    default:
      name = cased(kNames[random.below(kNames.size())], random.below(3));
  }
  // Random draws reach only indexes 0 to 9, the blank group included, so "OLD" appears just in
  // records 500, 1000 and so on.
  const std::string group = kGroups[r % 500 == 0 ? 10 : random.below(10)];
  std::string price =
      std::to_string(random.below(9000000)) + "." + std::to_string(10 + random.below(90));
  // This lies above any random price, which stays below 9000000, and the negative one below is the
  // lowest. Neither 777 nor 4242 is a multiple of 97, so the blanking step leaves both in place.
  if (r == 777) price = "9999999.99";
  if (r == 4242) price = "-999999";
  if (r % 97 == 0) price.clear();  // blank
  const std::string flag = random.below(2) == 0 ? "T" : "F";
  std::string note;
  if (r % 7 == 0)
    note = "Note of record " + std::to_string(r) + std::string(random.below(300), '.');
  return {code_text, name, group, price, flag, note};
}

std::filesystem::path write_deep_table(const std::filesystem::path& dir) {
  writer::TableDef def{"deep",
                       {{"CODE", 'C', 6, 0},
                        {"NAME", 'C', 30, 0},
                        {"GRP", 'C', 3, 0},
                        {"PRICE", 'N', 10, 2},
                        {"FLAG", 'L', 1, 0},
                        {"NOTE", 'M', 10, 0}},
                       {{"CODE", "CODE", false},
                        {"NAME", "NAME", false},
                        {"GRPCODE", "GRP+CODE", false},
                        {"UNAME", "UPPER(NAME)", false},
                        {"PRICE", "PRICE", false},
                        {"DNAME", "NAME", true},
                        {"FGRP", "GRP", false}}};
  writer::TableWriter table;
  writer::Status status = writer::TableWriter::Make(def, &table);
  Sequence random;
  // A failed Make or Add ends the loop, and its status is kept for the throw below.
  for (uint32_t r = 1; status.ok() && r <= kDeepRecords; ++r) {
    status = table.Add(deep_record(r, random), r % 10 == 3);
  }
  table.set_update_date({2026, 1, 1});
  if (status.ok()) status = table.Write(dir);
  if (!status.ok()) throw std::runtime_error("cannot write the deep table: " + status.message());
  // The writer names files in capitals; the tests open them by the lower-case names.
  for (const char* extension : {"dbf", "cdx", "fpt"}) {
    std::string upper = extension;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Through a name of its own: a file system that ignores case may keep the old spelling.
    const std::filesystem::path between = dir / (std::string("renamed.") + extension);
    std::filesystem::rename(dir / ("DEEP." + upper), between);
    std::filesystem::rename(between, dir / (std::string("deep.") + extension));
  }
  return dir;
}

}  // namespace

const std::filesystem::path& deep_table_dir() {
  static const TempDir folder;
  // Runs once per process; if writing throws, the next call tries again in the same folder. The
  // folder is declared first so that it exists before the write, and it is removed at exit.
  static const std::filesystem::path written = write_deep_table(folder.path());
  return written;
}

}  // namespace velk::testing

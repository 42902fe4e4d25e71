// Other programs read our files: Debian's python3-dbfread and python3-dbf read the DBF and FPT
// with the same records, deletion marks and memos; libdbd-xbase-perl's XBase::Index walks
// every CDX tag in the same record order (it ignores the descending flag, so a descending tag
// reads in the stored, ascending order).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "writer/key_expression.h"
#include "writer/table_writer.h"

namespace velk::writer {
namespace {

namespace fs = std::filesystem;

// An absolute path, so the PATH doesn't decide which interpreter runs; perl below is looked up
// through the PATH.
constexpr const char* kPython = "/usr/bin/python3";

// Runs COMMAND through the shell; its standard output, or nothing when it failed.
std::optional<std::string> output_of(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  std::array<char, 65536> buffer{};
  // fread returns 0 at end of file, so the loop drains the pipe before pclose waits for the
  // command. Closing earlier could cut off a command that is still printing.
  std::size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  const int status = pclose(pipe);
  // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first. Output
  // from a command that exits nonzero is dropped, even if it printed something.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// Only the exit status counts: a successful import prints nothing, so output_of holds an empty
// string, which still has a value.
bool readers_installed() {
  return output_of(std::string(kPython) + " -c 'import dbf, dbfread' 2>/dev/null").has_value() &&
         output_of("perl -MXBase::Index -e 1 2>/dev/null").has_value();
}

// dbfread gives the rows split into live and deleted, while dbf gives flags and memos for the
// whole table in record order. text() brings values to the form generate() uses: None becomes '',
// a date YYYYMMDD, a boolean T or F. The r[5] is NOTE's position in generate(), so moving that
// field means changing it here too.
constexpr const char* kPythonReader = R"(
import json, sys, dbf, dbfread
path = sys.argv[1]
def text(v):
    if v is None: return ''
    if hasattr(v, 'strftime'): return v.strftime('%Y%m%d')
    if isinstance(v, bool): return 'T' if v else 'F'
    return str(v)
table = dbfread.DBF(path, load=True, encoding='latin-1')
answer = {
  'live': [[text(v) for v in r.values()] for r in table.records],
  'deleted': [[text(v) for v in r.values()] for r in table.deleted],
}
other = dbf.Table(path, codepage='cp1252')
other.open(dbf.READ_ONLY)
answer['flags'] = [bool(dbf.is_deleted(r)) for r in other]
answer['memos'] = [str(r[5] or '').rstrip() for r in other]
other.close()
print(json.dumps(answer))
)";

// Prints one record number per line in the order the index yields them. A tag that can't be opened
// ends in die, whose nonzero exit turns into an empty optional in output_of.
constexpr const char* kPerlReader = R"(
use XBase::Index;
my ($file, $tag, $type) = @ARGV;
my $index = XBase::Index->new($file, tag => $tag, type => $type) or die XBase::Index->errstr;
$index->prepare_select;
while (my ($key, $record) = $index->fetch) { print "$record\n"; }
)";

// values[r] and deleted[r] describe the same record, number r + 1 in the file. Each row holds text
// in the order of def.fields, as TableWriter::Add takes it.
struct Table {
  TableDef def;
  std::vector<std::vector<std::string>> values;
  std::vector<bool> deleted;
};

Table generate(unsigned seed, std::size_t records) {
  std::mt19937 random(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  Table t;
  const int width = pick(3, 30);
  t.def = {"OTHER",
           {{"CODE", 'C', width},
            {"NAME", 'C', pick(1, 12)},
            {"AMOUNT", 'N', 10, 2},
            {"OK", 'L'},
            {"BORN", 'D'},
            {"NOTE", 'M'}},
           {{"CODE", "CODE"},
            {"BOTH", "UPPER(CODE+NAME)"},
            {"AMOUNT", "AMOUNT"},
            {"BORN", "BORN"},
            {"CODED", "CODE", true}}};
  static const char kLetters[] = "abcABC";
  for (std::size_t r = 0; r < records; ++r) {
    std::string code(static_cast<std::size_t>(pick(1, width)), 'x');
    // The index stops at 5, the last of six letters, which leaves out the terminating NUL. So few
    // letters make short codes repeat, which exercises ties, and both cases appear so that UPPER()
    // changes the keys.
    for (char& c : code) c = kLetters[pick(0, 5)];
    std::string name(static_cast<std::size_t>(pick(0, static_cast<int>(t.def.fields[1].width))),
                     'n');
    // The longest value, "-99999.25", has 9 characters and fits N(10,2). A fraction of .25 is
    // exact in binary, so the comparison as doubles loses nothing.
    const std::string amount = pick(1, 10) == 1 ? "" : std::to_string(pick(-99999, 99999)) + ".25";
    // T, F and blank come up equally often: a third T, then half of the remaining two thirds F.
    const std::string ok = pick(0, 2) == 0 ? "T" : pick(0, 1) ? "F" : "";
    // The month is 01 to 09 and the day 10 to 19, as in "19950317", so each date exists in the
    // calendar.
    const std::string born = pick(0, 4) == 0 ? ""
                                             : std::to_string(1990 + pick(0, 30)) + "0" +
                                                   std::to_string(pick(1, 9)) + "1" +
                                                   std::to_string(pick(0, 9));
    // The memo text has no trailing blanks, so the rstrip() in the python reader can't hide a
    // difference.
    const std::string note =
        pick(0, 3) == 0 ? std::string(static_cast<std::size_t>(pick(1, 300)), 'q') : "";
    t.values.push_back({code, name, amount, ok, born, note});
    t.deleted.push_back(pick(1, 20) == 1);
  }
  return t;
}

// Record numbers in the ascending order of TAG's keys, ties by record number, keys computed
// with the writer's own expression evaluation over the stored records.
std::vector<int> ascending_order(const Table& t, std::size_t tag) {
  // This writer gets no records; it is made only for the layout that parsing and encoding need.
  TableWriter writer;
  EXPECT_TRUE(TableWriter::Make(t.def, &writer).ok());
  KeyExpression key;
  EXPECT_TRUE(KeyExpression::Parse(t.def.tags[tag].expression, writer.layout(), &key).ok());
  std::vector<std::pair<std::string, int>> keys;
  for (std::size_t r = 0; r < t.values.size(); ++r) {
    // The record as stored: each field padded as the writer pads it.
    std::string record(writer.layout().record_length(), ' ');
    // NOTE, the sixth field, is left out: no tag uses it.
    for (std::size_t f = 0; f < 5; ++f) {
      const Status status =
          encode_value(writer.layout().fields()[f], t.values[r][f], record.data());
      EXPECT_TRUE(status.ok()) << status.message();
    }
    std::string k(key.key_length(), '\0');
    key.Evaluate(record.data(), k.data());
    keys.emplace_back(k, static_cast<int>(r + 1));
  }
  // std::string compares its characters as unsigned bytes, so numeric keys with the high bit set
  // sort after those without it. Equal keys fall back to the second member, the record number.
  std::sort(keys.begin(), keys.end());
  std::vector<int> order;
  for (const auto& entry : keys) order.push_back(entry.second);
  return order;
}

std::string trimmed(std::string text) {
  // For a text that is all blanks or empty, find_last_not_of gives npos; adding 1 wraps to 0 and
  // the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void check_readers(unsigned seed, std::size_t records) {
  SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(records) + " records");
  const Table t = generate(seed, records);
  TableWriter writer;
  ASSERT_TRUE(TableWriter::Make(t.def, &writer).ok());
  for (std::size_t r = 0; r < records; ++r) {
    ASSERT_TRUE(writer.Add(std::span<const std::string>(t.values[r]), t.deleted[r]).ok());
  }
  testing::TempDir dir;
  ASSERT_TRUE(writer.Write(dir.path()).ok());
  // Both streams are temporaries, so each script is flushed and closed at the end of its
  // statement, before an interpreter opens it.
  std::ofstream(dir.path() / "reader.py") << kPythonReader;
  std::ofstream(dir.path() / "reader.pl") << kPerlReader;

  const auto python = output_of(std::string(kPython) + " " + (dir.path() / "reader.py").string() +
                                " " + (dir.path() / "OTHER.DBF").string());
  ASSERT_TRUE(python.has_value()) << "the python readers refused the table";
  const auto answer = nlohmann::json::parse(*python);
  std::vector<std::vector<std::string>> live;
  std::vector<std::vector<std::string>> deleted;
  // Splits the rows as dbfread does, keeping file order within each half, so that they can be
  // compared by position.
  for (std::size_t r = 0; r < records; ++r) (t.deleted[r] ? deleted : live).push_back(t.values[r]);
  auto check_rows = [&](const nlohmann::json& got,
                        const std::vector<std::vector<std::string>>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      const auto& row = got[i];
      EXPECT_EQ(trimmed(row[0].get<std::string>()), trimmed(want[i][0])) << "row " << i;
      EXPECT_EQ(row[1].get<std::string>(), trimmed(want[i][1])) << "row " << i;
      // std::stod throws on an empty string, so a blank amount counts as 0 on both sides.
      const double amount =
          row[2].get<std::string>().empty() ? 0 : std::stod(row[2].get<std::string>());
      EXPECT_DOUBLE_EQ(amount, want[i][2].empty() ? 0 : std::stod(want[i][2])) << "row " << i;
      EXPECT_EQ(row[3].get<std::string>(), want[i][3]) << "row " << i;
      EXPECT_EQ(row[4].get<std::string>(), want[i][4]) << "row " << i;
      EXPECT_EQ(row[5].get<std::string>(), want[i][5]) << "row " << i;
    }
  };
  check_rows(answer["live"], live);
  check_rows(answer["deleted"], deleted);
  // The sizes must agree before the loop indexes by record. This pass covers live and deleted
  // records in their original order.
  ASSERT_EQ(answer["flags"].size(), records);
  for (std::size_t r = 0; r < records; ++r) {
    EXPECT_EQ(answer["flags"][r].get<bool>(), t.deleted[r]) << "record " << r + 1;
    EXPECT_EQ(answer["memos"][r].get<std::string>(), t.values[r][5]) << "record " << r + 1;
  }

  // Parallel to the tags in generate(): CODE, BOTH, AMOUNT, BORN, CODED. A tag added there needs
  // its key type at the same position here, or the loop reads past the end.
  const char* types[] = {"char", "char", "num", "date", "char"};
  for (std::size_t tag = 0; tag < t.def.tags.size(); ++tag) {
    SCOPED_TRACE("tag " + t.def.tags[tag].name);
    const auto perl = output_of("perl " + (dir.path() / "reader.pl").string() + " " +
                                (dir.path() / "OTHER.CDX").string() + " " + t.def.tags[tag].name +
                                " " + types[tag]);
    ASSERT_TRUE(perl.has_value()) << "XBase::Index refused the tag";
    std::vector<int> order;
    std::size_t start = 0;
    // The script ends each number with a newline, so find succeeds for each line. "3\n1\n" gives 3
    // with start moving to 2, then 1 with start at 4, the size, which ends the loop.
    while (start < perl->size()) {
      const std::size_t end = perl->find('\n', start);
      order.push_back(std::stoi(perl->substr(start, end - start)));
      start = end + 1;
    }
    // The expected order takes in deleted records too: they must keep their index entries.
    EXPECT_EQ(order, ascending_order(t, tag));
  }
}

TEST(OtherReaders, ReadOurTablesMemosAndIndexes) {
  if (!readers_installed())
    GTEST_SKIP() << "python3-dbf, python3-dbfread or libdbd-xbase-perl missing";
  const char* full = std::getenv("VELK_FULL_PROPERTY");
  std::vector<std::size_t> sizes = {1, 40, 900, 6000};
  if (full != nullptr && std::string(full) == "1") sizes.push_back(100000);
  unsigned seed = 11;
  // Each size gets its own seed, 11 upwards, which SCOPED_TRACE prints with a failure so the case
  // can be run alone.
  for (std::size_t size : sizes) check_readers(seed++, size);
}

}  // namespace
}  // namespace velk::writer

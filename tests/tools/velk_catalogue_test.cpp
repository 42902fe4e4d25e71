// velk-catalogue run as a process: build and dump round trips, refusals of malformed sources
// that leave DEST untouched, tags and keys, and the synthetic catalogue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "catalogue_fixture.h"
#include "engine/table_files.h"
#include "engine/text.h"
#include "fixture_files.h"
#include "writer/table_writer.h"

namespace velk::testing {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Runs the velk-catalogue executable through a shell and checks its exit status, its output and
// the files it leaves. The tests prepare sources in temporary folders, hand them to run(), and
// then either compare whole folders as maps of file name to contents or reopen the built tables
// with the engine to look at records, memos and index entries. Round trips go dump, build, dump,
// so that the two dumps can be compared as text. A status of -1 means that the command could not
// be started or did not exit normally.
struct ToolRun {
  int status = -1;
  std::string out;  // standard output and standard error together
};

std::string quote(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) {
    if (c == '\'') {
      // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
      // quote added and the string opened again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Runs the tool with ARGS; one that is still running after a minute is ended (status 124), so
// that a tool that hangs fails its test.
ToolRun run(const std::vector<std::string>& args) {
  std::string command = "timeout 60 " + quote(VELK_CATALOGUE);
  for (const auto& arg : args) {
    command += ' ';
    // Quoting each argument separately keeps blanks, and even an empty argument, intact through
    // the shell.
    command += quote(arg);
  }
  // popen() captures standard output only, so error messages are folded into the same stream for
  // the tests to search.
  command += " 2>&1";
  ToolRun result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  // Reading to the end before pclose() keeps a talkative tool from blocking on a full pipe while
  // the test waits for it. Appending by length keeps any zero bytes in the output.
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    result.out.append(buffer.data(), n);
  const int status = pclose(pipe);
  // pclose() returns a wait status, not the exit code itself; the code has to be extracted, and
  // only a normal exit has one.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string read_text(const fs::path& path) {
  // A file that cannot be opened reads as an empty string, with no failure reported here.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every file of a folder with its contents.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    // The map sorts by file name, so the unspecified order of directory iteration does not affect
    // comparisons.
    files[entry.path().filename().string()] = read_text(entry.path());
  }
  return files;
}

// The dump of a folder without the lines about what was not carried.
std::map<std::string, std::string> carried_text(const fs::path& dir) {
  std::map<std::string, std::string> files = snapshot(dir);
  for (auto& [name, text] : files) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      // The piece includes its newline, so kept lines join up unchanged. For a\nb the first piece
      // is two characters long and start moves to 2; the second search finds no newline, so the
      // rest, b, is taken and the loop ends.
      const std::string line = text.substr(start, end == std::string::npos ? end : end - start + 1);
      // Searching backwards from position 0 can match only at the start of the line, so the phrase
      // elsewhere in a line does not remove it.
      if (line.rfind("# not carried", 0) != 0) kept += line;
      if (end == std::string::npos) break;
      start = end + 1;
    }
    text = kept;
  }
  return files;
}

TEST(VelkCatalogue, DumpBuildDumpIsStableOnRealTables) {
  TempDir src;
  for (const char* table : {"dbase_f5", "dbase_83", "dbase_8b"}) {
    for (const auto& entry : fs::directory_iterator(fixture_dir("foxpro"))) {
      const std::string name = entry.path().filename().string();
      // The added dot makes the whole stem match, so a file whose name merely begins with the
      // table's name is not picked up. CSV files beside the tables are not input for dump.
      if (name.rfind(std::string(table) + ".", 0) == 0 && entry.path().extension() != ".csv") {
        fs::copy_file(entry.path(), src.path() / name);
      }
    }
  }
  for (const auto& entry : fs::directory_iterator(fixture_dir("format-notes"))) {
    // Subfolders are passed over; only the files directly in the set are copied.
    if (entry.is_regular_file()) fs::copy_file(entry.path(), src.path() / entry.path().filename());
  }
  TempDir work;
  const fs::path first = work.path() / "first";
  const fs::path built = work.path() / "built";
  const fs::path second = work.path() / "second";
  ToolRun dumped = run({"dump", src.path().string(), first.string()});
  ASSERT_EQ(dumped.status, 0) << dumped.out;
  EXPECT_THAT(dumped.out, HasSubstr("SMALL: tag NAMEF is not carried"));
  ToolRun build = run({"build", first.string(), built.string()});
  ASSERT_EQ(build.status, 0) << build.out;
  ToolRun again = run({"dump", built.string(), second.string()});
  ASSERT_EQ(again.status, 0) << again.out;
  // The tag NAMEF is lost in the first dump, so the built table has none to report in the second.
  // carried_text() removes such notes from both sides, leaving the data to be compared.
  EXPECT_EQ(carried_text(first), carried_text(second));
  EXPECT_TRUE(fs::exists(built / "DBASE_F5.FPT"));
  EXPECT_TRUE(fs::exists(built / "SMALL.CDX"));

  // The built table holds what the real one holds, deleted record included.
  auto original = engine::open_table_files(src.path() / "small.dbf", {});
  auto rebuilt = engine::open_table_files(built / "SMALL.DBF", {});
  ASSERT_TRUE(original.ok() && rebuilt.ok());
  ASSERT_EQ(original->table.record_count(), rebuilt->table.record_count());
  // Record numbers start at 1, while the field index below starts at 0.
  for (std::uint32_t r = 1; r <= original->table.record_count(); ++r) {
    const auto a = original->table.record(r);
    const auto b = rebuilt->table.record(r);
    for (std::size_t f = 0; f < original->table.fields().size(); ++f) {
      const auto& field = original->table.fields()[f];
      // A memo field in the record holds only a reference into the memo file, which a rebuild may
      // change, so the texts it leads to are compared instead.
      if (field.is_memo()) {
        EXPECT_EQ(engine::as_text(*original->memo_bytes(a, field)),
                  engine::as_text(*rebuilt->memo_bytes(b, rebuilt->table.fields()[f])));
      } else {
        // Each side uses its own field descriptor, so the comparison does not assume that both
        // tables place the field at the same offset.
        EXPECT_EQ(engine::as_text(engine::Table::field_bytes(a, field)),
                  engine::as_text(engine::Table::field_bytes(b, rebuilt->table.fields()[f])));
      }
    }
    EXPECT_EQ(engine::Table::is_deleted(a), engine::Table::is_deleted(b)) << r;
  }
}

// A source folder holding one table (and its tags when given).
void write_source(const fs::path& dir, const std::string& csv, const std::string& tags = "") {
  // The stem of the file names the table: ITEMS.csv is built into ITEMS.DBF.
  write_text(dir / "ITEMS.csv", csv);
  // An empty string means no tags file is written, rather than an empty one.
  if (!tags.empty()) write_text(dir / "ITEMS.tags", tags);
}

TEST(VelkCatalogue, MalformedSourcesAreRefusedWithPositionAndDestUntouched) {
  struct Case {
    const char* csv;
    const char* tags;
    // Lines and columns count from 1, and a column points at the start of the offending cell: CODE
    // C(3), takes ten characters, so the next cell is at 1:11. A row that is too short is reported
    // just past its end, so AB1 alone gives 2:4. Line breaks inside quoted cells count as lines
    // too, which puts the bad logical value at 4:5.
    const char* where;  // "FILE:line:column"
    const char* what;
  };
  const Case cases[] = {
      {"CODE C(3),PRICE X(8)\nAB1,1\n", "", "ITEMS.csv:1:11", "bad type"},
      {"CODE C(3),PRICE N(8,2)\nAB1,1\n", "", "ITEMS.csv:1:11", "quote the cell"},
      {"CODE C(3),\"PRICE N(8,2)\"\nAB1,1\nAB2,1,2\n", "", "ITEMS.csv:3:7", "3 cells"},
      {"CODE C(3),\"PRICE N(8,2)\"\nAB1\n", "", "ITEMS.csv:2:4", "1 cells"},
      {"CODE C(3),\"PRICE N(8,2)\"\nAB1,1\nABCD,2\n", "", "ITEMS.csv:3:1", "wider than C(3)"},
      {"CODE C(3),\"PRICE N(8,2)\"\nAB1,\"1,5\"\n", "", "ITEMS.csv:2:5", "not a number"},
      {"CODE C(3),\"PRICE N(8,2)\"\nAB1,12x\n", "", "ITEMS.csv:2:5", "not a number"},
      {"CODE C(20),OK L\n\"multi\nline\",T\nAB2,maybe\n", "", "ITEMS.csv:4:5", "logical"},
      {"CODE C(3),NOTE M\nAB1,\"open\n", "", "ITEMS.csv:2:5", "not closed"},
      {"CODE C(3),NOTE M\nAB1,x\"y\n", "", "ITEMS.csv:2:6", "quote"},
      {"CODE C(3)\nAB1\n", "# tags\n\nBYCODE: UPPER(CODE+NAME)\n", "ITEMS.tags:3:9",
       "no field NAME"},
      {"CODE C(3)\nAB1\n", "BYCODE: SOUNDEX(CODE)\n", "ITEMS.tags:1:9", "unknown function SOUNDEX"},
      {"CODE C(3)\nAB1\n", "BYCODE UPWARDS: CODE\n", "ITEMS.tags:1:1", "NAME DESCENDING"},
      {"*,CODE C(3)\nx,AB1\n", "", "ITEMS.csv:2:1", "deletion column"},
      {"CODE C(300)\n", "", "ITEMS.csv:1:1", "254"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    // Fresh folders for each case keep one refusal from affecting the next.
    TempDir src;
    write_source(src.path(), c.csv, c.tags);
    TempDir work;
    const fs::path dest = work.path() / "dest";
    fs::create_directory(dest);
    write_text(dest / "KEEP.TXT", "the user's own file");
    // A successful build would replace this table, so finding its old text afterwards shows that
    // the refused build did not write over it.
    write_text(dest / "ITEMS.DBF", "an older table");
    ToolRun build = run({"build", src.path().string(), dest.string()});
    EXPECT_EQ(build.status, 1);
    // The position is simply appended to the file name, so the expected text is the full source
    // path followed by :line:column.
    EXPECT_THAT(build.out, HasSubstr((src.path() / c.where).string()));
    EXPECT_THAT(build.out, HasSubstr(c.what));
    EXPECT_EQ(snapshot(dest),
              (std::map<std::string, std::string>{{"ITEMS.DBF", "an older table"},
                                                  {"KEEP.TXT", "the user's own file"}}));
    // Nothing is left beside DEST either.
    std::set<std::string> beside;
    for (const auto& entry : fs::directory_iterator(work.path()))
      beside.insert(entry.path().filename().string());
    // A temporary folder or file left next to DEST by the refused build would appear in this set.
    EXPECT_EQ(beside, std::set<std::string>{"dest"});
  }
}

// DEST may lie in folders that do not exist yet: build, dump and synth make them, and a
// parent that is a file is reported, not written through.
TEST(VelkCatalogue, MissingParentFoldersOfDestAreMade) {
  TempDir src;
  write_source(src.path(), "CODE C(3)\nAB1\n", "BYCODE: CODE\n");
  TempDir work;
  const fs::path built = work.path() / "a" / "b" / "built";
  const fs::path dumped = work.path() / "c" / "d" / "dumped";
  const fs::path synthetic = work.path() / "e" / "f" / "synthetic";
  struct Case {
    std::vector<std::string> args;
    fs::path made;  // a file the command writes into DEST
  };
  // The order matters: dump reads the folder that the build case before it has made.
  const Case cases[] = {
      {{"build", src.path().string(), built.string()}, built / "ITEMS.DBF"},
      {{"dump", built.string(), dumped.string()}, dumped / "ITEMS.csv"},
      {{"synth", "--scale", "1", synthetic.string()}, synthetic / "MODEL.DBF"},
  };
  for (const Case& c : cases) {
    ToolRun result = run(c.args);
    EXPECT_EQ(result.status, 0) << c.args[0] << ": " << result.out;
    EXPECT_TRUE(fs::is_regular_file(c.made)) << c.made;
  }
  write_text(work.path() / "plain", "a file, not a folder");
  // DEST lies below a regular file, so its parent folder cannot be made; the file must come
  // through with its text unchanged.
  ToolRun blocked = run({"build", src.path().string(), (work.path() / "plain" / "dest").string()});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_THAT(blocked.out, HasSubstr("cannot create " + (work.path() / "plain").string()));
  EXPECT_EQ(read_text(work.path() / "plain"), "a file, not a folder");
}

// A command line the tool cannot take exits 2 and says why; --help and --version exit 0.
TEST(VelkCatalogue, UsageErrorsExitTwoHelpAndVersionZero) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {{}, 2, "A subcommand is required"},
      {{"nosuch"}, 2, "A subcommand is required"},
      {{"build"}, 2, "SRC is required"},
      {{"keys", "T"}, 2, "TAG is required"},
      {{"dump", "a", "b", "c"}, 2, "not expected: c"},
      {{"synth", "--scale", "0", "x"}, 2, "not in range"},
      {{"--help"}, 0, "Usage:"},
      {{"build", "--help"}, 0, "SRC"},
      {{"--version"}, 0, "velk-catalogue " VELK_VERSION "\n"},
  };
  for (const Case& c : cases) {
    ToolRun result = run(c.args);
    // The whole argument list is printed because the first case has no arguments, and so no first
    // element to name.
    EXPECT_EQ(result.status, c.status) << ::testing::PrintToString(c.args) << ": " << result.out;
    EXPECT_THAT(result.out, HasSubstr(c.says)) << ::testing::PrintToString(c.args);
  }
}

TEST(VelkCatalogue, BuildReplacesTablesKeepsOtherFilesAndCarriesEveryForm) {
  TempDir src;
  // One source gathers many forms of input: a byte order mark, CRLF line ends, a deletion column,
  // quoted and empty cells, doubled quotes, a line break inside a memo, a leading blank and a
  // final empty line. The empty line must not become a fourth record.
  write_source(src.path(),
               "\xEF\xBB\xBF*,CODE C(4),\"PRICE N(8,2)\",OK L,BORN D,NOTE M\r\n"
               ",ab1,12.5,T,20200101,\"two\r\nlines, \"\"quoted\"\"\"\r\n"
               "*,AB2,-3,,,\r\n"
               ",\" ld\",,n,,\r\n\r\n",
               "BYCODE: UPPER(CODE)\nBYPRICE DESCENDING: PRICE\n");
  TempDir work;
  const fs::path dest = work.path() / "dest";
  fs::create_directory(dest);
  write_text(dest / "KEEP.TXT", "kept");
  write_text(dest / "items.dbf", "replaced");
  ToolRun build = run({"build", src.path().string(), dest.string()});
  ASSERT_EQ(build.status, 0) << build.out;
  EXPECT_EQ(read_text(dest / "KEEP.TXT"), "kept");
  // The old table is found without regard to the case of its name: lower-case items.dbf must go
  // when ITEMS.DBF is written, or a case-sensitive file system would hold both.
  EXPECT_FALSE(fs::exists(dest / "items.dbf"));

  auto files = engine::open_table_files(dest / "ITEMS.DBF", {});
  ASSERT_TRUE(files.ok()) << files.status().message();
  const engine::Table& table = files->table;
  ASSERT_EQ(table.record_count(), 3u);
  auto field = [&](std::uint32_t r, std::size_t f) {
    return std::string(
        engine::as_text(engine::Table::field_bytes(table.record(r), table.fields()[f])));
  };
  EXPECT_EQ(field(1, 0), "ab1 ");
  // N(8,2) stores text eight characters wide, right-aligned with two decimals, so 12.5 gains a
  // zero and three leading blanks.
  EXPECT_EQ(field(1, 1), "   12.50");
  EXPECT_EQ(field(1, 3), "20200101");
  // The CRLF inside the quoted cell is kept as data, and each doubled quote becomes a single one.
  EXPECT_EQ(engine::as_text(*files->memo_bytes(table.record(1), table.fields()[4])),
            "two\r\nlines, \"quoted\"");
  EXPECT_TRUE(engine::Table::is_deleted(table.record(2)));
  EXPECT_FALSE(engine::Table::is_deleted(table.record(3)));
  // The leading blank belongs to the value and is kept; only the end is padded to the four
  // characters of C(4).
  EXPECT_EQ(field(3, 0), " ld ");

  ToolRun tags = run({"tags", (dest / "ITEMS").string()});
  ASSERT_EQ(tags.status, 0) << tags.out;
  EXPECT_THAT(tags.out, HasSubstr("BYPRICE     descending"));
  EXPECT_THAT(tags.out, HasSubstr("UPPER(CODE)"));

  // The tag name is given in lower case and still found. AB is shorter than the keys and matches
  // as a prefix; the index holds ab1 as AB1 because of UPPER(CODE), and the deleted record is
  // listed with a mark.
  ToolRun found = run({"keys", (dest / "ITEMS.DBF").string(), "bycode", "--seek", "AB"});
  ASSERT_EQ(found.status, 0) << found.out;
  EXPECT_EQ(found.out, "seek \"AB\": found\n        1  \"AB1 \"\n        2  \"AB2 \"  (deleted)\n");
  ToolRun after =
      run({"keys", (dest / "ITEMS.DBF").string(), "BYCODE", "--seek", "AB1X", "--json"});
  ASSERT_EQ(after.status, 0) << after.out;
  const auto answer = nlohmann::json::parse(after.out);
  EXPECT_EQ(answer["found"], false);
  EXPECT_EQ(answer["position"], "after");
  ASSERT_EQ(answer["keys"].size(), 1u);
  EXPECT_EQ(answer["keys"][0]["record"], 2);
  ToolRun top = run({"keys", (dest / "ITEMS.DBF").string(), "BYPRICE", "--limit", "1"});
  // BYPRICE is descending, so its top is the highest price, 12.5 in record 1. The key is printed
  // as a number, without the padding and second decimal of the field.
  EXPECT_EQ(top.out, "top of the tag\n        1  12.5\n");
  ToolRun missing = run({"keys", (dest / "ITEMS.DBF").string(), "NOPE"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.out, HasSubstr("no tag NOPE"));
}

TEST(VelkCatalogue, TagsAndKeysOfAnotherProgramsTable) {
  TempDir dir;
  for (const char* name : {"small.dbf", "small.cdx", "small.fpt"}) {
    fs::copy_file(fixture_dir("format-notes") / name, dir.path() / name);
  }
  ToolRun tags = run({"tags", (dir.path() / "small").string(), "--json"});
  ASSERT_EQ(tags.status, 0) << tags.out;
  const auto list = nlohmann::json::parse(tags.out);
  ASSERT_EQ(list.size(), 5u);
  std::map<std::string, nlohmann::json> by_name;
  // Indexing by tag name makes the checks below independent of the order in which the tool lists
  // the tags.
  for (const auto& tag : list) by_name[tag["tag"].get<std::string>()] = tag;
  EXPECT_EQ(by_name["NAMEF"]["for_expression"], "QTY > 0");
  // The FOR expression keeps records out of the index: NAMEF has 4 keys where NAME, over the same
  // table, has 8.
  EXPECT_EQ(by_name["NAMEF"]["keys"], 4);
  EXPECT_EQ(by_name["NAME"]["keys"], 8);
  EXPECT_EQ(by_name["NAMED"]["order"], "descending");
  // A seek in the descending tag lands on the first key in its order: SMITHSON, record 5.
  ToolRun keys = run(
      {"keys", (dir.path() / "small.dbf").string(), "NAMED", "--seek", "SMITH", "--limit", "3"});
  ASSERT_EQ(keys.status, 0) << keys.out;
  // The two equal SMITH keys come with record 8 before record 3, so descending order reverses the
  // record numbers among equal keys as well.
  EXPECT_EQ(keys.out,
            "seek \"SMITH\": found\n"
            "        5  \"SMITHSON  \"\n        8  \"SMITH     \"\n        3  \"SMITH     \"\n");
  // No name begins with C, so the listing goes on from the next greater key, JONES.
  ToolRun missing = run({"keys", (dir.path() / "small.dbf").string(), "NAME", "--seek", "C"});
  EXPECT_THAT(missing.out, HasSubstr("seek \"C\": not found; listing from the next key\n"));
  EXPECT_THAT(missing.out, HasSubstr("\"JONES     \""));
}

// A FIFO, a directory or a device in the place of a table or its index is refused at once
// with what it is, naming the file; the tool never waits on it.
TEST(VelkCatalogue, TagsOfWhatIsNotARegularFileAreRefusedWithoutWaiting) {
  TempDir dir;
  writer::TableDef def{"PARTS", {{"CODE", 'C', 4, 0}}, {{"CODE", "CODE", false}}};
  writer::TableWriter parts;
  ASSERT_TRUE(writer::TableWriter::Make(def, &parts).ok());
  ASSERT_TRUE(parts.Add({"AB01"}).ok());
  ASSERT_TRUE(parts.Write(dir.path()).ok());
  struct Case {
    const char* file;
    // A plain function pointer is enough because the lambdas below capture nothing; each puts a
    // different kind of file at the path it is given.
    void (*make)(const fs::path&);
    const char* what;
  };
  const Case cases[] = {
      {"PARTS.DBF", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       "is a FIFO, not a regular file"},
      {"PARTS.CDX", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       "is a FIFO, not a regular file"},
      {"PARTS.DBF", [](const fs::path& p) { fs::create_directory(p); },
       "is a directory, not a regular file"},
      {"PARTS.CDX", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "is a character device, not a regular file"},
  };
  const fs::path table = dir.path() / "PARTS.DBF";
  // The intact table must be readable first, so that the refusals below can be put down to the
  // replaced file.
  ASSERT_EQ(run({"tags", table.string()}).status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.what);
    const fs::path path = dir.path() / c.file;
    // The real file is set aside and put back at the end of the round, so each case replaces one
    // file of an otherwise complete table.
    fs::rename(path, dir.path() / "kept");
    c.make(path);
    // Opening a FIFO for reading normally waits for a writer. A tool that did so would be ended by
    // the time limit with status 124, which the check for status 1 tells apart from a refusal.
    const ToolRun tags = run({"tags", table.string()});
    EXPECT_EQ(tags.status, 1);
    // The message names the table as given, then the file at fault, which may be the index: a path
    // ending in PARTS.DBF, then PARTS.CDX, then what it is.
    EXPECT_EQ(tags.out, table.string() + ": " + c.file + ": " + c.what + "\n");
    const ToolRun keys = run({"keys", table.string(), "CODE"});
    EXPECT_EQ(keys.status, 1);
    EXPECT_EQ(keys.out, tags.out);
    // For the symbolic link this removes the link itself, not the device it points to.
    fs::remove(path);
    fs::rename(dir.path() / "kept", path);
  }
}

// Every (key, record) of TAG in tag order.
std::vector<std::pair<std::string, std::uint32_t>> tag_entries(const engine::Tag& tag) {
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  engine::Cursor cursor(tag);
  // The walk stops at the end of the tag or at the first failing step, so a failed read shows up
  // as a shorter list.
  for (engine::Status status = cursor.top(); status.ok() && !cursor.at_end();
       status = cursor.next()) {
    entries.emplace_back(std::string(engine::as_text(cursor.key())), cursor.record());
  }
  return entries;
}

// The database container of a FoxPro database has an index on
// STR(parentid)+objecttype+LOWER(objectname) FOR .NOT.DELETED(): rebuilt from its dump, every
// key is the one FoxPro stored, and deleted records stay out of it.
TEST(VelkCatalogue, FoxProKeysAreRebuiltByteForByte) {
  TempDir src;
  const fs::path fixtures = fs::path(VELK_SOURCE_DIR) / "tests/fixtures/foxpro";
  // A database container is a table, an index and a memo file under other extensions. Copied under
  // the usual three, with one common stem, they can be dumped and opened like any table.
  fs::copy_file(fixtures / "FOXPRO-DB-TEST.DBC", src.path() / "DBC.DBF");
  fs::copy_file(fixtures / "FOXPRO-DB-TEST.DCX", src.path() / "DBC.CDX");
  fs::copy_file(fixtures / "FOXPRO-DB-TEST.DCT", src.path() / "DBC.FPT");
  TempDir work;
  const fs::path first = work.path() / "first";
  const fs::path built = work.path() / "built";
  const fs::path second = work.path() / "second";
  // Its memos hold binary property blocks: the raw form keeps their bytes.
  ToolRun dumped = run({"dump", "--raw", src.path().string(), first.string()});
  ASSERT_EQ(dumped.status, 0) << dumped.out;
  // Eleven characters are enough for any 32-bit integer, the longest being -2147483648 with its
  // sign.
  EXPECT_THAT(dumped.out, HasSubstr("field PARENTID of type I(4) is written as N(11)"));
  EXPECT_EQ(read_text(first / "DBC.tags"),
            "codepage CP1252\n"
            "OBJECTNAME: STR(parentid)+objecttype+LOWER(objectname) FOR .NOT.DELETED()\n"
            "OBJECTTYPE: STR(parentid)+objecttype FOR .NOT.DELETED()\n");
  ToolRun build = run({"build", "--raw", first.string(), built.string()});
  ASSERT_EQ(build.status, 0) << build.out;
  ToolRun again = run({"dump", "--raw", built.string(), second.string()});
  ASSERT_EQ(again.status, 0) << again.out;
  // Whole snapshots are compared here, not carried_text(), so note lines, if there are any, must
  // agree too.
  EXPECT_EQ(snapshot(first), snapshot(second));

  auto original = engine::open_table_files(src.path() / "DBC.DBF", {});
  auto rebuilt = engine::open_table_files(built / "DBC.DBF", {});
  ASSERT_TRUE(original.ok() && rebuilt.ok());
  // The code page named on the first line of the tags file has to return as the header byte, where
  // 0x03 stands for Windows code page 1252.
  EXPECT_EQ(rebuilt->table.header().code_page, 0x03);
  for (const char* name : {"OBJECTNAME", "OBJECTTYPE"}) {
    const engine::Tag* want = original->index->find_tag(name);
    const engine::Tag* got = rebuilt->index->find_tag(name);
    ASSERT_TRUE(want != nullptr && got != nullptr) << name;
    // PARENTID has turned from I(4) into N(11) on the way, yet STR(parentid) must still give a key
    // part of the same width.
    EXPECT_EQ(got->key_length(), want->key_length()) << name;
    EXPECT_EQ(got->for_expression(), ".NOT.DELETED()");
    const auto entries = tag_entries(*want);
    // The fixed count also guards the comparison below: two walks that both stopped early could
    // otherwise agree.
    EXPECT_EQ(entries.size(), 56u) << name;  // 58 records, 2 of them deleted
    EXPECT_EQ(tag_entries(*got), entries) << name;
  }
}

TEST(VelkCatalogue, SynthWritesEveryCatalogueTableDeterministically) {
  TempDir work;
  const fs::path a = work.path() / "a";
  const fs::path b = work.path() / "b";
  ToolRun first = run({"synth", "--scale", "1", a.string()});
  ASSERT_EQ(first.status, 0) << first.out;
  ASSERT_EQ(run({"synth", "--scale", "1", b.string()}).status, 0);
  // Both runs must agree in every byte of every file, indexes and memos included, not just in
  // their records.
  EXPECT_EQ(snapshot(a), snapshot(b));

  for (const auto& [name, layout] : catalogue_layouts()) {
    auto files = engine::open_table_files(a / (name + ".DBF"), {});
    ASSERT_TRUE(files.ok()) << name << ": " << files.status().message();
    for (const auto& column : layout.columns) {
      // find_field() gives a negative number for a missing field; any position from 0 up will do,
      // so column order is not checked.
      EXPECT_GE(files->table.find_field(column.name), 0) << name << "." << column.name;
    }
    EXPECT_GT(files->table.record_count(), 0u) << name;
  }
  auto count = [&](const char* table) {
    return engine::open_table_files(a / table, {})->table.record_count();
  };
  // A tolerance of 0 asks for exactly 10 lines. The two below allow 700 to 1300 models and 40000
  // to 60000 options.
  EXPECT_NEAR(count("MODELLIN.DBF"), 10, 0);
  EXPECT_NEAR(count("MODEL.DBF"), 1000, 300);
  EXPECT_NEAR(count("POPTION.DBF"), 50000, 10000);

  // Model codes fill their field and are unique; every model has 3 to 6 packages.
  auto models = engine::open_table_files(a / "MODEL.DBF", {});
  const auto& mod_code =
      models->table.fields()[static_cast<std::size_t>(models->table.find_field("MOD_CODE"))];
  std::set<std::string> codes;
  for (std::uint32_t r = 1; r <= models->table.record_count(); ++r) {
    const std::string code(
        engine::as_text(engine::Table::field_bytes(models->table.record(r), mod_code)));
    // Character fields are padded with blanks, so a code without a blank fills its whole field.
    EXPECT_EQ(code.find(' '), std::string::npos) << code;
    codes.insert(code);
  }
  // The set drops duplicates, so equal sizes prove that no code occurs twice.
  EXPECT_EQ(codes.size(), models->table.record_count());
  auto packages = engine::open_table_files(a / "OPTIONP.DBF", {});
  std::map<std::string, int> per_model;
  for (std::uint32_t r = 1; r <= packages->table.record_count(); ++r) {
    // Byte 0 of a record is its deletion flag; the four bytes after it are the start of the first
    // field, here used as the model code.
    ++per_model[std::string(engine::as_text(packages->table.record(r).subspan(1, 4)))];
  }
  // A model without packages would have no entry in the map and so escape the lower limit below;
  // comparing the sizes catches it.
  EXPECT_EQ(per_model.size(), codes.size());
  for (const auto& [model, n] : per_model) {
    EXPECT_GE(n, 3) << model;
    EXPECT_LE(n, 6) << model;
  }
  // Option texts are memos of 20 to 400 characters.
  auto options = engine::open_table_files(a / "OPTION.DBF", {});
  ASSERT_TRUE(options.ok());
  const auto& text =
      options->table.fields()[static_cast<std::size_t>(options->table.find_field("TEXT"))];
  for (std::uint32_t r = 1; r <= options->table.record_count(); ++r) {
    const auto memo = options->memo_bytes(options->table.record(r), text);
    ASSERT_TRUE(memo.ok());
    // The limits apply to the stored length in bytes.
    EXPECT_GE(memo->size(), 20u);
    EXPECT_LE(memo->size(), 400u);
  }
  // Scale 1, used above, is accepted, while 0 must make the command fail.
  EXPECT_EQ(run({"synth", "--scale", "0", (work.path() / "c").string()}).status != 0, true);
}

}  // namespace
}  // namespace velk::testing

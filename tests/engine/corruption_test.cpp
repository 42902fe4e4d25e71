// Damaged copies of real files and a file system that fails: every damage gives a failure the
// engine reports (or a safe reading), never a crash, an overread or a hang.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "engine/open_table.h"
#include "engine/operations.h"
#include "engine/table_files.h"
#include "engine/text.h"
#include "reference_files.h"

namespace velk::engine {
namespace {

// The tests copy fixture tables into a temporary directory, change chosen bytes or install a file
// system that misbehaves for one file, and then read the table. Most of them go through
// read_everything, which opens the table with the D4 and F4 operations, captures stderr and checks
// that the return value, the report and the context's error state agree. Each case then looks in
// that report for a piece of text naming its own damage, so a failure for another cause does not
// pass. The current directory, the captured stderr and the installed file system are shared by the
// whole process, so each is set up and given back around a reading.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncation matters when a change shortens the data, since the old tail would otherwise stay in
// the file. The stream is a temporary, so it is flushed and closed before the function returns and
// the next open sees the new bytes.
void write_all(const std::filesystem::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// Writes the low byte first, so put_le32(d, 4, 6) stores 06 00 00 00 at bytes 4 to 7. The string
// must already hold at + 4 bytes, because indexing does not grow it.
void put_le32(std::string& data, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>(v >> (8 * i));
}
// Writes the high byte first: the shifts run 24, 16, 8, 0, so 0x7FFFFE00 is stored as 7F FF FE 00.
// Child offsets and memo lengths are patched with this one, the other numbers with the
// little-endian helpers.
void put_be32(std::string& data, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>(v >> (24 - 8 * i));
}
void put_le16(std::string& data, size_t at, uint16_t v) {
  data[at] = static_cast<char>(v);
  data[at + 1] = static_cast<char>(v >> 8);
}

// Opens the table through the operations and reads all of it: every record in every tag's
// order and in record order, every field and memo. Returns false when anything failed; the
// engine must then have reported it and be in its error state.
bool read_everything(const char* name, std::string* report) {
  Context context;
  D4INIT(&context);
  context.exclusive_open = 1;
  ::testing::internal::CaptureStderr();
  bool ok = true;
  OpenTable* table = D4OPEN(&context, name);
  if (table == nullptr) {
    ok = false;
  } else {
    std::vector<OpenField*> fields;
    // Field numbers start at 1, so the last one equals the number of fields.
    for (int16_t i = 1; i <= static_cast<int16_t>(table->fields.size()); ++i) {
      fields.push_back(D4FIELD_J(table, i));
    }
    // The null entry selects record order, which reads the table without walking a tag. The tag
    // orders then reach the index nodes.
    std::vector<OpenTag*> orders = {nullptr};
    for (auto& tag : table->tags) orders.push_back(tag.get());
    for (OpenTag* order : orders) {
      D4TAG_SELECT(table, order);
      if (D4TOP(table) == kError) ok = false;
      for (int steps = 0; !D4EOF(table); ++steps) {
        for (OpenField* f : fields) {
          // The text is discarded. What counts is that each access runs over the damaged bytes,
          // and a failure here shows up through context.error below.
          F4STR(f);
          F4MEMO_STR(f);
        }
        if (D4SKIP(table, 1) == kError) ok = false;
        EXPECT_LT(steps, 1000000);
      }
      // A seek descends by key comparison, a different path through the nodes from top and skip.
      // Not finding "5" is fine; only kError counts as a failure.
      if (order != nullptr && D4SEEK(table, "5") == kError) ok = false;
    }
  }
  // Field and memo reads give no status that the loop checks, so their errors are gathered from
  // the context here.
  ok = ok && !context.error;
  *report = ::testing::internal::GetCapturedStderr();
  // This holds in both directions: a failure without a report fails the test, and so does a report
  // from a reading that otherwise succeeded.
  EXPECT_EQ(ok, report->empty()) << *report;
  EXPECT_EQ(ok, !context.error);
  D4INIT_UNDO(&context);
  return ok;
}

class Damaged : public ::testing::Test {
 protected:
  Damaged() : cwd_(dir_.path()) {
    testing::copy_table_files(testing::fixture_dir("engine-made"), "memos", dir_.path());
    testing::copy_table_files(testing::fixture_dir("engine-made"), "small", dir_.path());
  }
  // Applies CHANGE to a copy of FILE's bytes and writes it back.
  void damage(const char* file, const std::function<void(std::string&)>& change) {
    std::string data = read_all(dir_.path() / file);
    change(data);
    write_all(dir_.path() / file, data);
  }
  // The offset of tag ID's root node in memos.cdx, and of its first child.
  uint32_t id_root() {
    // The opened files are local, so they are released on return, before read_everything asks for
    // an exclusive open of the same table.
    auto files = open_table_files("memos.dbf", {});
    return files->index->find_tag("ID")->root();
  }

  // Members are built in declaration order, so dir_ must stay ahead of cwd_, which takes its path.
  // Destruction runs the other way, and the working directory is given back before the temporary
  // directory goes.
  testing::TempDir dir_;
  testing::ScopedCwd cwd_;
};

// This is the control for the damage tests: if untouched copies failed to read, the expected
// failures below would prove nothing about the damage.
TEST_F(Damaged, UndamagedCopiesReadCleanly) {
  std::string report;
  EXPECT_TRUE(read_everything("memos.dbf", &report));
  EXPECT_TRUE(read_everything("small.dbf", &report));
}

TEST_F(Damaged, TableHeadersThatContradictTheFileAreRefused) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    const char* reason;
  };
  // The patched header fields are the record count at byte 4, the header length at 8 and the
  // record length at 10. Descriptors take 32 bytes each after a 32-byte header, so the terminator
  // behind two of them is at 32 + 64 = 96, and a header length of 40 ends within the first.
  const std::vector<Case> cases = {
      {"header length beyond the file", [](std::string& d) { put_le16(d, 8, 60000); },
       "header length"},
      {"header length inside the first descriptor", [](std::string& d) { put_le16(d, 8, 40); },
       "header length"},
      {"record length against the widths", [](std::string& d) { put_le16(d, 10, 18); },
       "record length"},
      {"record length 0", [](std::string& d) { put_le16(d, 10, 0); }, "record length"},
      {"no descriptor terminator", [](std::string& d) { d[32 + 64] = 'X'; }, "past the header"},
      {"record count beyond the file", [](std::string& d) { put_le32(d, 4, 6); },
       "record count 6 beyond the 5"},
      {"huge record count", [](std::string& d) { put_le32(d, 4, 0xFFFFFFFF); }, "record count"},
      {"cut inside the header", [](std::string& d) { d.resize(50); }, "header length"},
      {"cut to nothing", [](std::string& d) { d.clear(); }, "shorter than a table header"},
      {"not a table", [](std::string& d) { d[0] = 0x42; }, "not a table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Copying again gives each case intact files, so damage from one case does not carry over into
    // the next.
    testing::copy_table_files(testing::fixture_dir("engine-made"), "small", dir_.path());
    damage("small.dbf", c.change);
    std::string report;
    EXPECT_FALSE(read_everything("small.dbf", &report));
    EXPECT_NE(report.find(c.reason), std::string::npos) << report;
  }
}

// The operations report a record count beyond the file, as the cases above show. The core reader
// instead opens such a table and marks it truncated.
TEST_F(Damaged, TheCoreReaderReadsTheRecordsATruncatedTableHolds) {
  damage("small.dbf", [](std::string& d) { d.resize(d.size() - 20); });  // 4 records and a bit
  auto files = open_table_files("small.dbf", {});
  ASSERT_TRUE(files.ok()) << files.status().message();
  EXPECT_TRUE(files->table.truncated());
  // Only whole records count: with 20 bytes gone 3 remain, whatever the header still claims.
  // Asking for record 4 gives an empty span, not a partial record.
  EXPECT_EQ(files->table.record_count(), 3u);
  EXPECT_TRUE(files->table.record(4).empty());
  EXPECT_EQ(as_text(Table::field_bytes(files->table.record(3), files->table.fields()[0])), "Ab  ");
}

TEST_F(Damaged, IndexNodesThatPointAnywhereFailTheWalk) {
  uint32_t root = id_root();
  constexpr size_t kKey = 4;                  // tag ID's key length
  // An interior node has a 12-byte header, and each entry holds the key, a 4-byte record number
  // and then the child's offset. With 4-byte keys the first child offset is therefore at root +
  // 20.
  size_t first_child = root + 12 + kKey + 4;  // root entry 0's child offset (BE)
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    const char* reason;
  };
  // Read from the intact index before any case runs. The lambdas capture it by reference and use
  // it as the base for patching the leaf, so the root's first child has to be a leaf.
  uint32_t child = 0;
  {
    std::string d = read_all(dir_.path() / "memos.cdx");
    child = load_be32(reinterpret_cast<const uint8_t*>(d.data()) + first_child);
  }
  // Most values are chosen to break one rule only. 0x7FFFFE00 is a multiple of 512, so it fails
  // for its range and not its alignment, while child + 3 is inside the file but off a page. 400
  // interior keys of 12 bytes need 4800 bytes, far more than a 512-byte node. Tag ID's header is
  // at 0x600, with its root offset first and its key length at + 12.
  const std::vector<Case> cases = {
      {"child beyond the file", [&](std::string& d) { put_be32(d, first_child, 0x7FFFFE00); },
       "out of range"},
      {"child off a page boundary", [&](std::string& d) { put_be32(d, first_child, child + 3); },
       "out of range"},
      {"child in the header", [&](std::string& d) { put_be32(d, first_child, 0); }, "out of range"},
      {"child is its own parent", [&](std::string& d) { put_be32(d, first_child, root); },
       "too deep"},
      {"root beyond the file",
       [&](std::string& d) { put_le32(d, 0x600, static_cast<uint32_t>(d.size())); },
       "out of range"},
      {"interior key count beyond the node", [&](std::string& d) { put_le16(d, root + 2, 400); },
       "key count"},
      {"leaf key count beyond the node", [&](std::string& d) { put_le16(d, child + 2, 300); },
       "key count beyond"},
      {"leaf entry size 0", [&](std::string& d) { d[child + 23] = 0; }, "entry layout"},
      {"leaf bits beyond the entry", [&](std::string& d) { d[child + 20] = 40; }, "entry layout"},
      {"leaf sibling loops", [&](std::string& d) { put_le32(d, child + 8, child); }, "loops"},
      {"leaf sibling is the root", [&](std::string& d) { put_le32(d, child + 8, root); },
       "not a leaf"},
      {"compressed counts beyond the key", [&](std::string& d) { d[child + 24 + 2] = '\xFF'; },
       "compression counts"},
      {"tag header beyond the file", [&](std::string& d) { put_le16(d, 0x400 + 24, 0xFE00); },
       "header offset"},
      {"key length 0", [&](std::string& d) { put_le16(d, 0x600 + 12, 0); }, "key length"},
      {"key length beyond a node", [&](std::string& d) { put_le16(d, 0x600 + 12, 600); },
       "key length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::copy_table_files(testing::fixture_dir("engine-made"), "memos", dir_.path());
    damage("memos.cdx", c.change);
    std::string report;
    EXPECT_FALSE(read_everything("memos.dbf", &report));
    EXPECT_NE(report.find(c.reason), std::string::npos) << report;
  }
}

TEST_F(Damaged, ATagUnderALanguageCollationIsRefused) {
  for (auto [name, refused] : {std::pair{"GENERAL", true}, std::pair{"MACHINE", false}}) {
    testing::copy_table_files(testing::fixture_dir("engine-made"), "memos", dir_.path());
    // Both names have 7 letters, so the replacement keeps the file's size and every later offset.
    // MACHINE is the control: the same write has to leave the tag usable.
    damage("memos.cdx", [&](std::string& d) { d.replace(0x600 + 494, 7, name); });
    Context context;
    D4INIT(&context);
    OpenTable* table = D4OPEN(&context, "memos");
    // The table itself opens under either collation. Capture starts only after this, so the report
    // examined comes from looking up the tag.
    ASSERT_NE(table, nullptr);
    ::testing::internal::CaptureStderr();
    OpenTag* tag = D4TAG(table, "ID");
    std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(tag == nullptr, refused) << name;
    EXPECT_EQ(report.find("collation GENERAL") != std::string::npos, refused) << report;
    D4INIT_UNDO(&context);
  }
}

TEST_F(Damaged, MemosBeyondTheMemoFileAreReportedAndReadEmpty) {
  Context context;
  D4INIT(&context);
  // The cut leaves the memo file's header in place, so the table still opens and the failure
  // appears only when the long memo is read.
  damage("memos.fpt", [](std::string& d) { d.resize(2048); });
  OpenTable* table = D4OPEN(&context, "memos");
  ASSERT_NE(table, nullptr);
  OpenField* text = D4FIELD(table, "TEXT");
  D4GO(table, 38);  // a 150,000-byte memo
  ::testing::internal::CaptureStderr();
  // A failed memo read still returns a valid empty C string, so callers can use the result without
  // a null check; the failure is in context.error.
  EXPECT_EQ(std::strlen(F4MEMO_STR(text)), 0u);
  std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("beyond the end of the memo file"), std::string::npos) << report;
  EXPECT_TRUE(context.error);
  D4INIT_UNDO(&context);

  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    const char* reason;
  };
  // The memo length is at 16 * 64 + 4 = 1028, four bytes into block 16 of 64 bytes. 0xFFFFFFF0 is
  // near the 32-bit limit: added to the data's start at 1032 in 32 bits, it would wrap to 1016 and
  // seem to lie inside the file.
  const std::vector<Case> cases = {
      {"memo length beyond the file", [](std::string& d) { put_be32(d, 16 * 64 + 4, 0xFFFFFFF0); },
       "beyond the end"},
      {"block size 0", [](std::string& d) { d[6] = d[7] = 0; }, "block size 0"},
      {"memo file cut in its header", [](std::string& d) { d.resize(5); }, "shorter than"},
      {"memo reference not a number", [](std::string&) {}, "not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::copy_table_files(testing::fixture_dir("engine-made"), "memos", dir_.path());
    damage("memos.fpt", c.change);
    // The reason text also selects this case, whose own change leaves the memo file alone because
    // the damage belongs in the table file.
    if (std::string_view(c.reason) == "not a number") {
      damage("memos.dbf", [](std::string& d) {
        // Record 1 starts at the header length stored at byte 8, and records are 15 bytes long, so
        // adding 15 gives the start of record 2.
        size_t record2 = load_le16(reinterpret_cast<const uint8_t*>(d.data()) + 8) + 15;
        d[record2 + 5] = 'x';  // inside record 2's memo reference
      });
    }
    std::string report;
    EXPECT_FALSE(read_everything("memos.dbf", &report));
    EXPECT_NE(report.find(c.reason), std::string::npos) << report;
  }
}

// A file system that fails on one file the way a real one can.
class FaultyFileSystem : public FileSystem {
 public:
  enum class Fault { kVanish, kUnreadable, kIoError, kTruncate };
  // The keep argument matters only for kTruncate, where its default of 0 leaves an empty file.
  FaultyFileSystem(std::string victim, Fault fault, size_t keep = 0)
      : victim_(std::move(victim)), fault_(fault), keep_(keep) {}
  Result<std::unique_ptr<File>> open(const std::filesystem::path& path,
                                     const FileOptions& options) override {
    // Only the last path component is compared, so the victim is matched in any directory. Every
    // other file opens through the real file system.
    if (!equal_ignoring_case(path.filename().string(), victim_)) {
      return posix_file_system().open(path, options);
    }
    switch (fault_) {
      case Fault::kVanish:
        return Status::NotFound("no such file");
      case Fault::kUnreadable:
        return Status::IoError("cannot open: Permission denied");
      case Fault::kIoError:
        return Status::IoError("cannot map: Input/output error");
      case Fault::kTruncate:
        break;
    }
    std::string data = read_all(path);
    // The minimum keeps resize from padding a short file with NUL bytes: a 100-byte file with keep
    // 4000 stays at 100.
    data.resize(std::min(data.size(), keep_));
    return std::unique_ptr<File>(std::make_unique<MemoryFile>(path, std::move(data)));
  }

 private:
  std::string victim_;
  Fault fault_;
  size_t keep_;
};

// Installs a file system for the length of a scope. The pointer is not owned, so the object must
// outlive the scope, which the tests ensure by declaring it first. The destructor sets null and
// does not bring back an earlier one, so scopes must not be nested; copying is disabled because a
// second destructor would end the installation early.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem* fs) { set_file_system(fs); }
  ~ScopedFileSystem() { set_file_system(nullptr); }
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;
};

TEST_F(Damaged, FilesThatVanishOrFailAreReportedByName) {
  using Fault = FaultyFileSystem::Fault;
  for (const char* file : {"memos.dbf", "memos.cdx", "memos.fpt"}) {
    for (auto [fault, reason] : {std::pair{Fault::kVanish, "no such file"},
                                 std::pair{Fault::kUnreadable, "Permission denied"},
                                 std::pair{Fault::kIoError, "Input/output error"}}) {
      SCOPED_TRACE(std::string(file) + " " + reason);
      FaultyFileSystem faulty(file, fault);
      ScopedFileSystem installed(&faulty);
      std::string report;
      EXPECT_FALSE(read_everything("memos.dbf", &report));
      EXPECT_NE(report.find(file), std::string::npos) << report;
      // A missing index gets its own wording, as the table expects a production index. The other
      // failures pass the file system's reason through.
      EXPECT_NE(report.find(file == std::string("memos.cdx") && fault == Fault::kVanish
                                ? "production index missing"
                                : reason),
                std::string::npos)
          << report;
    }
  }
}

TEST_F(Damaged, FilesCutAtAnyLengthNeverReadOutOfBounds) {
  // The sizes must match the fixtures, or size - 1 no longer cuts exactly one byte. The fixed
  // lengths fall on and beside boundaries such as 8, 32, 512 and 1024.
  const std::vector<std::pair<const char*, size_t>> files = {
      {"memos.dbf", 4599}, {"memos.cdx", 4608}, {"memos.fpt", 1057472}};
  for (auto [file, size] : files) {
    std::vector<size_t> cuts = {0,    1,    7,    8,    31,   32,   33,   100,      511,     512,
                                1023, 1024, 1025, 2048, 2600, 3000, 4000, size / 2, size - 1};
    for (size_t keep : cuts) {
      SCOPED_TRACE(std::string(file) + " cut to " + std::to_string(keep));
      // The cut exists only in memory, so the files on disk stay whole and need no new copy for
      // each length.
      FaultyFileSystem faulty(file, FaultyFileSystem::Fault::kTruncate, keep);
      ScopedFileSystem installed(&faulty);
      std::string report;
      // The result is ignored because some cuts may still read well, but the checks inside
      // read_everything still demand that a failure is reported.
      read_everything("memos.dbf", &report);  // a failure or a safe reading, never a crash
    }
  }
}

}  // namespace
}  // namespace velk::engine

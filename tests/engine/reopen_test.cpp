// A table closed by D4CLOSE or D4CLOSE_ALL is kept and taken up again by the next D4OPEN of its
// name. It must start exactly where a new one starts, read what its files hold now (a changed
// file read anew, a file of the exact name preferred to the one matched without regard to
// case) and fail as a new open fails.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "catalogue_fixture.h"
#include "engine/file.h"
#include "engine/open_table.h"
#include "engine/operations.h"
#include "engine/table_files.h"
#include "engine/text.h"
#include "reference_files.h"

namespace velk::engine {
namespace {

namespace fs = std::filesystem;

std::string to_lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class Reopen : public ::testing::Test {
 protected:
  Reopen() : cwd_(dir_.path()) {
    for (const char* table : {"small", "memos", "empty"}) {
      testing::copy_table_files(testing::fixture_dir("engine-made"), table, dir_.path());
    }
    start(&context_);
  }
  ~Reopen() override { D4INIT_UNDO(&context_); }

  static void start(Context* context) {
    D4INIT(context);
    context->exclusive_open = 1;
  }

  // Rewrites PATH in place through EDIT (same size, same inode) with a later modification time.
  template <typename Edit>
  void rewrite(const char* name, Edit edit) {
    const fs::path path = dir_.path() / name;
    std::string data;
    {
      std::ifstream in(path, std::ios::binary);
      data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    edit(data);
    auto written = fs::last_write_time(path);
    {
      std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
      out.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    fs::last_write_time(path, written + std::chrono::seconds(1));
  }

  // Opens NAME in CONTEXT and notes what a caller sees of a table just opened: the position,
  // the fields of the current record, a skip in record order, then the first tag's order
  // from an unpositioned cursor, from its top and after seeks. The table stays open.
  static std::string first_look(Context* context, const char* name, OpenTable** opened) {
    OpenTable* table = D4OPEN(context, name);
    *opened = table;
    if (table == nullptr) return "no table";
    std::string seen = "recno " + std::to_string(D4RECNO(table)) + " eof " +
                       std::to_string(D4EOF(table)) + " fields";
    auto fields = [&] {
      for (int16_t i = 1; i <= static_cast<int16_t>(table->fields.size()); ++i) {
        seen += " [" + std::string(F4MEMO_STR(D4FIELD_J(table, i))) + "]";
      }
    };
    fields();
    seen +=
        " skip " + std::to_string(D4SKIP(table, 1)) + " recno " + std::to_string(D4RECNO(table));
    if (!table->tags.empty()) {
      D4TAG_SELECT(table, table->tags.front().get());
      seen += " tag-skip " + std::to_string(D4SKIP(table, 1)) + " recno " +
              std::to_string(D4RECNO(table));
      seen += " top " + std::to_string(D4TOP(table)) + " recno " + std::to_string(D4RECNO(table));
      seen +=
          " back " + std::to_string(D4SKIP(table, -1)) + " recno " + std::to_string(D4RECNO(table));
      fields();
      for (const char* key : {"1", "A", "a"}) {
        seen += " seek " + std::string(key) + " " + std::to_string(D4SEEK(table, key)) + " recno " +
                std::to_string(D4RECNO(table));
      }
    }
    return seen + " error " + std::to_string(context->error);
  }

  // What a new context sees of NAME as it is now.
  static std::string new_look(const char* name) {
    Context fresh;
    start(&fresh);
    OpenTable* table = nullptr;
    std::string seen = first_look(&fresh, name, &table);
    D4INIT_UNDO(&fresh);
    return seen;
  }

  // The engine's report of opening NAME in CONTEXT (which must fail).
  static std::string failed_open(Context* context, const char* name) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(D4OPEN(context, name), nullptr);
    return ::testing::internal::GetCapturedStderr();
  }

  testing::TempDir dir_;
  testing::ScopedCwd cwd_;
  Context context_;
};

// Whatever the table went through before it was closed, taken up again it is where a new one
// is: on record 1 (at end of file when empty), no tag selected, cursors not positioned.
TEST_F(Reopen, ATableTakenUpAgainStartsWhereANewOneStarts) {
  for (const char* name : {"small", "memos", "empty"}) {
    SCOPED_TRACE(name);
    const std::string expected = new_look(name);
    for (bool close_all : {false, true}) {
      OpenTable* before = D4OPEN(&context_, name);
      ASSERT_NE(before, nullptr);
      for (auto& tag : before->tags) {
        D4TAG_SELECT(before, tag.get());
        D4SEEK(before, "Z");
        D4SKIP(before, 3);
        D4SEEK(before, "0");
      }
      D4TAG_SELECT(before, before->tags.front().get());
      D4TOP(before);
      D4SKIP(before, 1000);  // to the end of file
      close_all ? D4CLOSE_ALL(&context_) : D4CLOSE(before);
      OpenTable* again = nullptr;
      EXPECT_EQ(first_look(&context_, name, &again), expected);
      EXPECT_EQ(again, before);  // the same table, taken up again
      D4CLOSE_ALL(&context_);
    }
  }
}

// D4INIT closes the open tables and keeps them: one that was open when a failure put the
// engine into its error state is taken up again after D4INIT as a new one.
TEST_F(Reopen, ATableOpenAtAFailureStartsAnewAfterTheNextInit) {
  const std::string expected = new_look("small");
  OpenTable* before = D4OPEN(&context_, "small");
  ASSERT_NE(before, nullptr);
  D4TAG_SELECT(before, before->tags.front().get());
  D4SKIP(before, 2);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(D4FIELD(before, "NOSUCH"), nullptr);
  EXPECT_EQ(D4SKIP(before, 1), kError);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(context_.error);
  start(&context_);
  OpenTable* again = nullptr;
  EXPECT_EQ(first_look(&context_, "small", &again), expected);
  EXPECT_EQ(again, before);
}

TEST_F(Reopen, ChangedFilesAreReadAnew) {
  OpenTable* table = nullptr;
  first_look(&context_, "small", &table);
  D4CLOSE_ALL(&context_);

  // The index alone changed: the two tags' roots swapped, so CODE walks in UPPER(CODE)'s
  // order.
  uint32_t code = 0, ucode = 0;
  {
    auto files = open_table_files("small.dbf", {});
    ASSERT_TRUE(files.ok()) << files.status().message();
    code = files->index->find_tag("CODE")->header_offset();
    ucode = files->index->find_tag("UCODE")->header_offset();
    ASSERT_EQ(files->index->find_tag("CODE")->key_length(),
              files->index->find_tag("UCODE")->key_length());
  }
  rewrite("small.cdx", [&](std::string& data) {
    for (uint32_t i = 0; i < 4; ++i) std::swap(data[code + i], data[ucode + i]);
  });
  auto order = [&](const char* tag_name) {
    OpenTable* t = D4OPEN(&context_, "small");
    if (t == nullptr) return std::string("no table");
    D4TAG_SELECT(t, D4TAG(t, tag_name));
    std::string records;
    for (int r = D4TOP(t); r == kFound; r = D4SKIP(t, 1)) records += std::to_string(D4RECNO(t));
    D4CLOSE(t);
    return records;
  };
  EXPECT_EQ(order("CODE"), "12354");  // UPPER(CODE)'s order
  EXPECT_EQ(order("UCODE"), "23514");

  // The memo file alone changed: the memo of record 2 (one byte) reads as rewritten.
  auto memo_of_2 = [&] {
    OpenTable* t = D4OPEN(&context_, "memos");
    if (t == nullptr) return std::string("no table");
    D4GO(t, 2);
    std::string memo = F4MEMO_STR(D4FIELD(t, "TEXT"));
    D4CLOSE(t);
    return memo;
  };
  const std::string memo = memo_of_2();
  ASSERT_EQ(memo.size(), 1u);
  size_t at = 0;
  {
    auto files = open_table_files("memos.dbf", {});
    ASSERT_TRUE(files.ok()) << files.status().message();
    Result<uint32_t> block =
        memo_block(Table::field_bytes(files->table.record(2), files->table.fields()[1]));
    ASSERT_TRUE(block.ok());
    at = static_cast<size_t>(*block) * files->memo->block_size() + 8;
  }
  rewrite("memos.fpt", [&](std::string& data) { data[at] = static_cast<char>(data[at] ^ 0x20); });
  EXPECT_EQ(memo_of_2(), std::string(1, static_cast<char>(memo[0] ^ 0x20)));

  // The table replaced by another one with a memo file: all of it read anew, and back.
  const std::string small = new_look("small");
  for (const char* extension : {".dbf", ".cdx"}) {
    fs::copy_file(dir_.path() / ("small" + std::string(extension)),
                  dir_.path() / ("kept" + std::string(extension)));
  }
  for (const char* extension : {".dbf", ".cdx", ".fpt"}) {
    fs::copy_file(dir_.path() / ("memos" + std::string(extension)),
                  dir_.path() / ("small" + std::string(extension)),
                  fs::copy_options::overwrite_existing);
  }
  EXPECT_EQ(first_look(&context_, "small", &table), new_look("memos"));
  EXPECT_EQ(D4RECCOUNT(table), 300);
  D4CLOSE_ALL(&context_);
  fs::remove(dir_.path() / "small.fpt");
  for (const char* extension : {".dbf", ".cdx"}) {
    fs::rename(dir_.path() / ("kept" + std::string(extension)),
               dir_.path() / ("small" + std::string(extension)));
  }
  EXPECT_EQ(first_look(&context_, "small", &table), small);
  D4CLOSE_ALL(&context_);

  // "SMALL.DBF" was found as small.dbf; once files of the exact names exist, they are read.
  const std::string lower_case = new_look("SMALL.DBF");
  first_look(&context_, "SMALL.DBF", &table);
  D4CLOSE_ALL(&context_);
  for (const char* extension : {".DBF", ".CDX", ".FPT"}) {
    fs::copy_file(dir_.path() / ("memos." + to_lower(extension + 1)),
                  dir_.path() / ("SMALL" + std::string(extension)));
  }
  EXPECT_EQ(first_look(&context_, "SMALL.DBF", &table), new_look("memos"));
  D4CLOSE_ALL(&context_);
  for (const char* extension : {".DBF", ".CDX", ".FPT"}) {
    fs::remove(dir_.path() / ("SMALL" + std::string(extension)));
  }
  EXPECT_EQ(first_look(&context_, "SMALL.DBF", &table), lower_case);
  EXPECT_FALSE(context_.error);
}

// A memo file cut short while it was read, then put back whole with its old size and
// modification time: the same file as far as its device, inode, size and modification time
// tell (and its change time too, on a file system where that moves only at a coarse tick), but
// the pages lost meanwhile read as zeros in the old mapping, so the table taken up again must
// map the file anew.
#ifndef _WIN32  // Windows refuses to cut short a file that is mapped
TEST_F(Reopen, AFileFoundCutShortIsMappedAnewEvenWhenItLooksTheSameAgain) {
  const fs::path path = dir_.path() / "memos.fpt";
  std::string whole;
  {
    std::ifstream in(path, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const auto written = fs::last_write_time(path);
  // A record whose memo lies well past the first pages.
  int32_t record = 0;
  {
    auto files = open_table_files("memos.dbf", {});
    ASSERT_TRUE(files.ok()) << files.status().message();
    for (uint32_t r = 1; r <= files->table.record_count() && record == 0; ++r) {
      Result<uint32_t> block =
          memo_block(Table::field_bytes(files->table.record(r), files->table.fields()[1]));
      Result<Bytes> memo = files->memo_bytes(files->table.record(r), files->table.fields()[1]);
      if (block.ok() && *block * files->memo->block_size() > 65536 && memo.ok() &&
          memo->size() > 16) {
        record = static_cast<int32_t>(r);
      }
    }
  }
  ASSERT_NE(record, 0);
  auto memo_of = [&](OpenTable* table) {
    D4GO(table, record);
    return std::string(F4MEMO_STR(D4FIELD(table, "TEXT")));
  };
  OpenTable* table = D4OPEN(&context_, "memos");
  ASSERT_NE(table, nullptr);
  const std::string expected = memo_of(table);
  ASSERT_GT(expected.size(), 16u);

  const uint64_t found_cut_short = cut_short_count();
  ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
  ::testing::internal::CaptureStderr();
  memo_of(table);  // the lost page is touched
  D4SKIP(table, 1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_GT(cut_short_count(), found_cut_short);
  EXPECT_TRUE(context_.error);
  D4CLOSE_ALL(&context_);

  {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(whole.data(), static_cast<std::streamsize>(whole.size()));
  }
  fs::last_write_time(path, written);
  start(&context_);
  table = D4OPEN(&context_, "memos");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(memo_of(table), expected);
  EXPECT_FALSE(context_.error);
}
#endif

// A table taken up again fails as a new open fails, with the same report.
TEST_F(Reopen, FailuresAreReportedAsANewOpenReportsThem) {
  auto closed_then_failed = [&](auto&& damage, auto&& mend) {
    start(&context_);
    OpenTable* table = nullptr;
    first_look(&context_, "memos", &table);
    D4CLOSE_ALL(&context_);
    damage();
    std::string kept = failed_open(&context_, "memos");
    EXPECT_TRUE(context_.error);
    Context fresh;
    start(&fresh);
    std::string anew = failed_open(&fresh, "memos");
    D4INIT_UNDO(&fresh);
    mend();
    EXPECT_EQ(kept, anew);
    return kept;
  };
  auto moved = [&](const char* from, const char* to) {
    return [=, this] { fs::rename(dir_.path() / from, dir_.path() / to); };
  };
  EXPECT_NE(closed_then_failed(moved("memos.dbf", "x.dbf"), moved("x.dbf", "memos.dbf"))
                .find("memos.DBF: no such file"),
            std::string::npos);
  EXPECT_NE(closed_then_failed(moved("memos.cdx", "x.cdx"), moved("x.cdx", "memos.cdx"))
                .find("memos.cdx: production index missing"),
            std::string::npos);
  EXPECT_NE(closed_then_failed(moved("memos.fpt", "x.fpt"), moved("x.fpt", "memos.fpt"))
                .find("memos.fpt: no such file"),
            std::string::npos);
  Context holder;
  start(&holder);
  EXPECT_NE(closed_then_failed([&] { ASSERT_NE(D4OPEN(&holder, "memos"), nullptr); },
                               [&] { D4CLOSE_ALL(&holder); })
                .find("already open and locked in this process"),
            std::string::npos);
  D4INIT_UNDO(&holder);
  // Mended, it opens again.
  start(&context_);
  OpenTable* table = nullptr;
  EXPECT_EQ(first_look(&context_, "memos", &table), new_look("memos"));
}

}  // namespace
}  // namespace velk::engine

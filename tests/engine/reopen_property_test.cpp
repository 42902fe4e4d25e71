// A randomized differential test of the tables a context keeps closed and takes up again.
//
// One long-lived context (the kept one) runs a seeded random sequence of opens, tag lookups and
// selections, moves, field reads and closes over private copies of the fixture tables, while
// the files of the tables that are closed are changed between operations: rewritten in place
// with a later modification time, replaced by a new file renamed over them, cut short, removed,
// put back as they were (in place, with their first modification time, or as a new file),
// renamed to another case. The same sequence runs in a second context (the new one) that never
// reuses anything, and after every operation both must agree on all a caller sees: the result,
// the record number, the end of file, the record count, the texts of every field, the error
// state, the engine's reports, and which opens fail.
//
// The new context opens every file through NewFiles, this test's own file system, installed
// only while that context runs an operation. Each of its opens maps the file anew, and the File
// cannot be opened again in place, so a table closed in that context is let go; and while a
// test's file system is in place the operations take up no kept table at all. So every table of the
// new context is built from the bytes on disk at its open, independently of the engine's mapping
// cache and of the file identity the kept context relies on.
//
// VELK_PROPERTY_SEED=N replays a run; VELK_FULL_PROPERTY=1 runs several long ones.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalogue_fixture.h"
#include "engine/file.h"
#include "engine/open_table.h"
#include "engine/operations.h"
#include "engine/text.h"
#include "reference_files.h"

namespace velk::engine {
namespace {

namespace fs = std::filesystem;

using FileId = std::pair<dev_t, ino_t>;

// A file of the new context: a mapping of its own, made at the open and unmapped with it.
class NewFile final : public File {
 public:
  NewFile(fs::path path, void* address, size_t size, FileId id, std::set<FileId>* held)
      : File(std::move(path)), address_(address), size_(size), id_(id), held_(held) {
    held_->insert(id_);
  }
  ~NewFile() override {
    held_->erase(id_);
    if (address_ != nullptr) ::munmap(address_, size_);
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  Bytes bytes() const override {
    if (address_ == nullptr) return {};
    return {static_cast<const uint8_t*>(address_), size_};
  }

 private:
  void* address_;  // null for an empty file
  size_t size_;
  FileId id_;
  std::set<FileId>* held_;
};

// Opens a file as the engine's own file system does (the exact name, then a match without
// regard to case; the same failures and reports). It takes no flock, as the kept context holds
// exclusive ones on the same files; it refuses a file it holds open already, as those locks
// refuse the kept context a second open of one.
class NewFiles final : public FileSystem {
 public:
  Result<std::unique_ptr<File>> open(const fs::path& path,
                                     const FileOptions& /*options*/) override {
    fs::path actual = path;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      fs::path dir = path.parent_path();
      fs::path found = match_name(dir.empty() ? "." : dir, path.filename().string());
      if (!found.empty()) {
        actual = dir.empty() ? found.filename() : found;
        fd = ::open(actual.c_str(), O_RDONLY | O_CLOEXEC);
      }
      if (fd < 0) return Status::NotFound("no such file");
    }
    if (fd < 0) return Status::IoError(std::string("cannot open: ") + std::strerror(errno));
    struct stat info {};
    const bool stated = ::fstat(fd, &info) == 0;
    const FileId id{info.st_dev, info.st_ino};
    void* address = nullptr;
    const auto size = static_cast<size_t>(info.st_size);
    if (stated && size > 0) address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (!stated) return Status::IoError("cannot stat");
    if (held_.contains(id)) {
      if (address != nullptr && address != MAP_FAILED) ::munmap(address, size);
      return Status::Locked("already open and locked in this process");
    }
    if (address == MAP_FAILED) return Status::IoError("cannot map");
    return std::unique_ptr<File>(std::make_unique<NewFile>(actual, address, size, id, &held_));
  }

 private:
  std::set<FileId> held_;  // the files open now
};

// Takes what the engine writes on standard error while an operation runs.
class StderrTap {
 public:
  StderrTap() : file_(std::tmpfile()), saved_(::dup(2)) {}
  ~StderrTap() {
    if (file_ != nullptr) std::fclose(file_);
    if (saved_ >= 0) ::close(saved_);
  }
  StderrTap(const StderrTap&) = delete;
  StderrTap& operator=(const StderrTap&) = delete;
  bool ok() const { return file_ != nullptr && saved_ >= 0; }
  void begin() {
    std::fflush(stderr);
    ::dup2(::fileno(file_), 2);
  }
  std::string end() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    const int fd = ::fileno(file_);
    std::string text(static_cast<size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    if (!text.empty() && ::pread(fd, text.data(), text.size(), 0) < 0) text = "(unreadable)";
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) text += "(tap not reset)";
    return text;
  }

 private:
  std::FILE* file_;
  int saved_;
};

// A fixture table: where it comes from and the names D4OPEN is mostly given for it (now and
// then another, in another case: more names than a context keeps closed tables).
struct TableSpec {
  const char* folder;  // the fixture set; empty for the deep table written at test time
  const char* stem;
  const char* extension;  // the table file's, which D4OPEN adds when the name has none
  std::vector<const char*> names;
};

const std::vector<TableSpec>& table_specs() {
  static const std::vector<TableSpec> specs = {
      {"engine-made", "small", ".dbf", {"small", "SMALL", "./small.dbf", "Small.DBF"}},
      {"engine-made", "memos", ".dbf", {"memos", "MEMOS.DBF", "memos.dbf"}},
      {"", "deep", ".dbf", {"deep", "DEEP"}},  // written at test time
      {"engine-made", "widekey", ".dbf", {"widekey", "WIDEKEY.dbf"}},
      {"engine-made", "empty", ".dbf", {"empty", "./EMPTY"}},
      {"foxpro", "calls", ".dbf", {"calls", "CALLS", "calls.dbf"}},
      {"foxpro", "contacts", ".dbf", {"contacts", "Contacts"}},
      {"foxpro", "setup", ".dbf", {"setup", "SETUP.DBF"}},
      {"foxpro", "types", ".dbf", {"types", "TYPES"}},
      {"foxpro", "FOXPRO-DB-TEST", ".DBC", {"FOXPRO-DB-TEST.DBC", "foxpro-db-test.dbc"}},
  };
  return specs;
}

// One of a table's files in the test's folder.
struct FileState {
  fs::path original;         // the fixture file it was copied from
  std::string name;          // its name in the folder now (its case may have changed)
  bool present = true;       // false once removed, until put back
  bool pristine = true;      // it holds the bytes it was copied with
  struct timespec first {};  // its modification time as copied, given back with its bytes
};

// What a context has of each table: the handles the operations gave, while it is open.
struct Side {
  bool reference = false;       // the new context, which never reuses a table
  FileSystem* files = nullptr;  // installed while this side runs; null: the engine's own
  Context context;
  std::vector<OpenTable*> open;                 // per table, while it is open
  std::vector<std::vector<OpenTag*>> tags;      // per table, as D4TAG gave them
  std::vector<std::vector<OpenField*>> fields;  // per table, as D4FIELD gave them
};

// TEXT with its bytes outside printable ASCII (and backslashes) written as \xNN, appended to OUT.
void append_printable(std::string* out, std::string_view text) {
  while (!text.empty()) {
    size_t plain = 0;
    while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7f &&
           text[plain] != '\\') {
      ++plain;
    }
    out->append(text.substr(0, plain));
    if (plain == text.size()) return;
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(text[plain]));
    out->append(hex);
    text.remove_prefix(plain + 1);
  }
}

std::string printable(std::string_view text) {
  std::string out;
  append_printable(&out, text);
  return out;
}

std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

class ReopenProperty : public ::testing::Test {
 protected:
  ReopenProperty() : cwd_(dir_.path()) {
    for (const TableSpec& spec : table_specs()) {
      const fs::path from =
          *spec.folder != '\0' ? testing::fixture_dir(spec.folder) : testing::deep_table_dir();
      testing::copy_table_files(from, spec.stem, dir_.path());
      std::vector<FileState> files;
      for (const auto& entry : fs::directory_iterator(from)) {
        if (entry.path().stem() != spec.stem) continue;
        FileState file;
        file.original = entry.path();
        file.name = entry.path().filename().string();
        const fs::path copy = dir_.path() / file.name;
        fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
        struct stat info {};
        ::stat(copy.c_str(), &info);
        file.first = info.st_mtim;
        files.push_back(std::move(file));
      }
      files_.push_back(std::move(files));
    }
    keys_.resize(table_specs().size());
    kept_.files = nullptr;
    fresh_.reference = true;
    fresh_.files = &new_files_;
    for (Side* side : {&kept_, &fresh_}) {
      side->open.assign(table_specs().size(), nullptr);
      side->tags.resize(table_specs().size());
      side->fields.resize(table_specs().size());
      start(side);
    }
    later_.tv_sec = ::time(nullptr) + 100000;
  }
  ~ReopenProperty() override {
    set_file_system(nullptr);
    D4INIT_UNDO(&kept_.context);
    D4INIT_UNDO(&fresh_.context);
  }

  // D4INIT with the settings the library makes right after it.
  static void start(Side* side) {
    D4INIT(&side->context);
    side->context.exclusive_open = 1;
    forget_all(side);
  }
  static void forget(Side* side, size_t t) {
    side->open[t] = nullptr;
    side->tags[t].clear();
    side->fields[t].clear();
  }
  static void forget_all(Side* side) {
    for (size_t t = 0; t < side->open.size(); ++t) forget(side, t);
  }

  // ---- randomness ----
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
  bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }
  template <class T>
  const T& any(const std::vector<T>& items) {
    return items[below(items.size())];
  }
  std::string odd_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
      if (chance(50)) c = static_cast<char>(chance(50) ? std::toupper(c) : std::tolower(c));
    }
    return out;
  }

  std::vector<size_t> tables_where(bool open) const {
    std::vector<size_t> found;
    for (size_t t = 0; t < kept_.open.size(); ++t) {
      if ((kept_.open[t] != nullptr) == open) found.push_back(t);
    }
    return found;
  }

  // ---- what a caller sees ----

  // The position and the record of table T as SIDE sees them.
  std::string look(Side& side, size_t t) {
    OpenTable* table = side.open[t];
    if (table == nullptr) return " closed";
    std::string seen = " recno " + std::to_string(D4RECNO(table)) + " eof " +
                       std::to_string(D4EOF(table)) + " count " +
                       std::to_string(D4RECCOUNT(table)) + " fields";
    const bool keys = side.reference && !D4EOF(table);
    for (int16_t i = 1; i <= static_cast<int16_t>(table->fields.size()); ++i) {
      const std::string_view text = F4STR(D4FIELD_J(table, i));
      seen += " [";
      append_printable(&seen, text);
      seen += ']';
      if (keys) keep_key(t, std::string(text));
    }
    return seen;
  }
  // The key under the selected tag of the new context's table T, once it is positioned there.
  void keep_cursor_key(Side& side, size_t t, int result) {
    OpenTable* table = side.open[t];
    if (!side.reference || table == nullptr || table->selected == nullptr || side.context.error ||
        (result != kFound && result != kAfter && result != kBof)) {
      return;
    }
    const Cursor& cursor = table->selected->cursor;
    if (cursor.at_end() || cursor.tag().key_kind() != KeyKind::kCharacter) return;
    Bytes key = cursor.key();
    keep_key(t, std::string(reinterpret_cast<const char*>(key.data()), key.size()));
  }
  void keep_key(size_t t, std::string key) {
    std::vector<std::string>& keys = keys_[t];
    if (keys.size() < 64) {
      keys.push_back(std::move(key));
    } else {
      keys[below(keys.size())] = std::move(key);
    }
  }
  // A key of table T's records, or one near such a key.
  std::string seek_text(size_t t) {
    if (keys_[t].empty()) return chance(50) ? "A" : "1";
    std::string key = any(keys_[t]);
    size_t last = key.find_last_not_of(' ');
    switch (below(8)) {
      case 0:
        return key;
      case 1:
        return last == std::string::npos ? "" : key.substr(0, last + 1);
      case 2:
        return key.substr(0, below(key.size() + 1));
      case 3:
      case 4:
        if (last != std::string::npos)
          key[last] = static_cast<char>(key[last] + (chance(50) ? 1 : -1));
        return key;
      case 5:
        return key + (chance(50) ? "A" : " ");
      case 6:
        return odd_case(key);
      default:
        return any(std::vector<std::string>{"", "\x7f\x7f\x7f", "0", "-1", "99999999", "19991231"});
    }
  }

  // Runs OP on both sides and compares what they saw; false (with a failure naming the seed and
  // the operations up to here) when they differ.
  template <class Op>
  bool both(std::string what, Op op) {
    history_.push_back(std::move(what));
    if (history_.size() > 40) history_.pop_front();
    std::array<std::string, 2> seen;
    std::array<Side*, 2> sides = {&kept_, &fresh_};
    for (size_t i = 0; i < 2; ++i) {
      Side& side = *sides[i];
      set_file_system(side.files);
      tap_.begin();
      seen[i] = op(side);
      const std::string reports = tap_.end();
      set_file_system(nullptr);
      seen[i] +=
          " | error " + std::to_string(side.context.error) + " | reports " + printable(reports);
    }
    if (seen[0] == seen[1]) return true;
    std::string operations;
    for (const std::string& line : history_) operations += "  " + line + "\n";
    ADD_FAILURE() << "seed " << seed_ << ", step " << step_
                  << ": a table taken up again differs from a new one (replay with "
                     "VELK_PROPERTY_SEED="
                  << seed_ << ")\nlast operations:\n"
                  << operations << "kept: " << seen[0] << "\nnew:  " << seen[1];
    return false;
  }

  // ---- operations ----

  bool open_table() {
    std::vector<size_t> closed = tables_where(false);
    // Now and then a table open already: its files are locked, the second open must fail.
    const size_t t = closed.empty() || chance(10) ? below(kept_.open.size()) : any(closed);
    const TableSpec& spec = table_specs()[t];
    std::string name = any(spec.names);
    if (chance(20)) {
      name = odd_case(spec.stem);
      if (std::string_view(spec.extension) == ".DBC" || chance(50))
        name += odd_case(spec.extension);
    }
    bool kept_one = false;
    for (auto& c : kept_.context.closed) kept_one = kept_one || c->name == name;
    return both(std::string(kept_one ? "D4OPEN(kept) " : "D4OPEN ") + name, [&](Side& side) {
      OpenTable* table = D4OPEN(&side.context, name.c_str());
      if (table != nullptr && side.open[t] == nullptr) side.open[t] = table;
      return std::string(table == nullptr ? "failed" : "opened") + look(side, t);
    });
  }

  bool find_tag(size_t t) {
    std::string name = "NOSUCH";
    const auto& tags = fresh_.open[t]->tags;
    if (!tags.empty() && !chance(3)) name = odd_case(any(tags)->tag->name());
    if (chance(20)) name += "  ";
    return both("D4TAG " + name, [&](Side& side) {
      OpenTag* tag = D4TAG(side.open[t], name.c_str());
      if (tag != nullptr) side.tags[t].push_back(tag);
      return std::string(tag == nullptr ? "none" : "tag") + look(side, t);
    });
  }

  bool select_tag(size_t t) {
    if (fresh_.tags[t].empty() || chance(15)) {
      return both("D4TAG_SELECT none", [&](Side& side) {
        D4TAG_SELECT(side.open[t], nullptr);
        return look(side, t);
      });
    }
    const size_t i = below(fresh_.tags[t].size());
    return both("D4TAG_SELECT " + fresh_.tags[t][i]->tag->name(), [&](Side& side) {
      D4TAG_SELECT(side.open[t], side.tags[t][i]);
      return look(side, t);
    });
  }

  // A move: D4TOP, D4SEEK, D4SKIP or D4GO.
  template <class Move>
  bool move(std::string what, size_t t, Move op) {
    return both(std::move(what), [&](Side& side) {
      const int result = op(side.open[t]);
      keep_cursor_key(side, t, result);
      return std::to_string(result) + look(side, t);
    });
  }

  bool seek(size_t t) {
    // Mostly with a tag selected: a seek without one only puts the engine in its error state.
    if (fresh_.open[t]->selected == nullptr && chance(85)) {
      return fresh_.tags[t].empty() ? find_tag(t) : select_tag(t);
    }
    const std::string key = seek_text(t);
    return move("D4SEEK '" + printable(key) + "'", t,
                [&](OpenTable* table) { return D4SEEK(table, key.c_str()); });
  }

  bool skip(size_t t) {
    static const std::vector<int32_t> counts = {1, 1, 1, 1, -1, -1, -1, 2, -2, 7, -7, 500, -500};
    const int32_t n = any(counts);
    return move("D4SKIP " + std::to_string(n), t,
                [&](OpenTable* table) { return D4SKIP(table, n); });
  }

  bool go(size_t t) {
    const auto count = static_cast<int32_t>(fresh_.open[t]->files.table.record_count());
    int32_t record = count > 0 ? 1 + static_cast<int32_t>(below(static_cast<size_t>(count))) : 1;
    if (chance(4)) record = chance(50) ? 0 : count + 1;  // out of range: a failure
    return move("D4GO " + std::to_string(record), t,
                [&](OpenTable* table) { return D4GO(table, record); });
  }

  bool read_field(size_t t) {
    const std::vector<OpenField>& fields = fresh_.open[t]->fields;
    if (fresh_.fields[t].empty() || chance(40)) {
      std::string name = "NOSUCH";
      if (!fields.empty() && !chance(3)) name = odd_case(any(fields).info->name);
      if (chance(20)) name += " ";
      if (!both("D4FIELD " + name, [&](Side& side) {
            OpenField* field = D4FIELD(side.open[t], name.c_str());
            if (field != nullptr) side.fields[t].push_back(field);
            return std::string(field == nullptr ? "none" : "field") + look(side, t);
          })) {
        return false;
      }
      if (fresh_.fields[t].empty()) return true;
    }
    const size_t i = below(fresh_.fields[t].size());
    const size_t read = below(7);
    static const char* const reads[] = {"F4STR",     "F4MEMO_STR", "F4INT", "F4LONG",
                                        "F4DOUBLE2", "F4TRUE",     "F4CHAR"};
    return both(std::string(reads[read]) + " " + fresh_.fields[t][i]->info->name, [&](Side& side) {
      OpenField* field = side.fields[t][i];
      std::string value;
      double result = 0.0;
      switch (read) {
        case 0:
          value = F4STR(field);
          break;
        case 1:
          value = F4MEMO_STR(field);
          break;
        case 2:
          value = std::to_string(F4INT(field));
          break;
        case 3:
          value = std::to_string(F4LONG(field));
          break;
        case 4:
          F4DOUBLE2(field, &result);
          value = number(result);
          break;
        case 5:
          value = std::to_string(F4TRUE(field));
          break;
        default:
          value = std::to_string(static_cast<int>(F4CHAR(field)));
          break;
      }
      return "[" + printable(value) + "]" + look(side, t);
    });
  }

  bool close_one(size_t t) {
    return both("D4CLOSE " + std::string(table_specs()[t].stem), [&](Side& side) {
      const int result = D4CLOSE(side.open[t]);
      forget(&side, t);
      return std::to_string(result);
    });
  }

  bool close_all() {
    return both("D4CLOSE_ALL", [&](Side& side) {
      const int result = D4CLOSE_ALL(&side.context);
      forget_all(&side);
      return std::to_string(result);
    });
  }

  bool init() {
    return both("D4INIT", [&](Side& side) {
      start(&side);
      return std::string();
    });
  }

  // ---- changes to the files of a closed table ----

  // A modification time later than every one given so far.
  struct timespec later() {
    ++later_.tv_sec;
    return later_;
  }
  static bool set_time(const fs::path& path, const struct timespec& time) {
    const struct timespec times[2] = {time, time};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
  }
  // Copies FROM over TO (in place when TO exists: its inode is kept), writable.
  static bool copy(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (!error) fs::permissions(to, fs::perms::owner_write, fs::perm_options::add, error);
    return !error;
  }
  // Changes a few bytes of the file open at FD (SIZE bytes): one set at random, a run or an
  // index page copied from elsewhere in it, or (a table) a smaller record count.
  bool edit(int fd, size_t size, bool table) {
    bool ok = true;
    for (size_t edits = 1 + below(3); edits > 0 && size > 0 && ok; --edits) {
      std::string bytes;
      size_t to = 0;
      const size_t kind = below(table ? 4 : 3);
      if (kind == 0 || (kind == 2 && (table || size < 1024))) {
        bytes.assign(1, static_cast<char>(below(256)));
        to = below(size);
      } else if (kind == 1 || kind == 2) {
        // A run of bytes, or in an index a whole page, copied from elsewhere in the file.
        const size_t length = kind == 2 ? 512 : std::min<size_t>(1 + below(512), size);
        const size_t from = kind == 2 ? 512 * below(size / 512) : below(size - length + 1);
        to = kind == 2 ? 512 * below(size / 512) : below(size - length + 1);
        bytes.resize(length);
        ok = ::pread(fd, bytes.data(), length, static_cast<off_t>(from)) ==
             static_cast<ssize_t>(length);
      } else if (size >= 8) {
        uint32_t count = 0;
        ok = ::pread(fd, &count, 4, 4) == 4;
        count = count == 0 ? 0 : static_cast<uint32_t>(below(count));
        bytes.assign(reinterpret_cast<const char*>(&count), 4);
        to = 4;
      }
      if (ok && !bytes.empty()) {
        ok = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(to)) ==
             static_cast<ssize_t>(bytes.size());
      }
    }
    return ok;
  }
  bool edit(const fs::path& path, bool table) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    const bool ok = ::fstat(fd, &info) == 0 && edit(fd, static_cast<size_t>(info.st_size), table);
    return ::close(fd) == 0 && ok;
  }

  // Changes one file of a table closed in both contexts.
  bool change_files() {
    std::vector<size_t> closed = tables_where(false);
    if (closed.empty()) return true;
    const size_t t = any(closed);
    FileState& file = files_[t][below(files_[t].size())];
    const fs::path path = file.name;
    const fs::path made = file.name + ".new";
    const std::string extension = path.extension().string();
    const bool table =
        equal_ignoring_case(extension, ".dbf") || equal_ignoring_case(extension, ".dbc");
    const size_t r = below(100);
    std::string what;
    bool done = false;
    if (!file.present || (!file.pristine && chance(50)) || r >= 80) {
      // Put back as copied: in place (the same inode) or as a new file, with the first
      // modification time (the very file a kept table may have read at first) or a later one.
      const bool first_time = chance(50);
      const bool in_place = file.present && chance(50);
      what = std::string("put back ") + (in_place ? "in place" : "as a new file") +
             (first_time ? " with its first time" : " with a later time");
      const fs::path& written = in_place ? path : made;
      done = copy(file.original, written) && set_time(written, first_time ? file.first : later()) &&
             (in_place || ::rename(made.c_str(), path.c_str()) == 0);
      file.present = true;
      file.pristine = true;
    } else if (r < 25) {
      what = "rewritten in place";
      done = edit(path, table) && set_time(path, later());
      file.pristine = false;
    } else if (r < 45) {
      // A new file renamed over it: a copy, perhaps of another table's file of its kind, and
      // perhaps changed.
      fs::path from = path;
      const FileState& other = any(files_[below(files_.size())]);
      if (chance(30) && equal_ignoring_case(other.original.extension().string(), extension)) {
        from = other.original;
        file.pristine = false;
      }
      const bool changed = chance(70);
      file.pristine = file.pristine && !changed;
      what = "replaced by a new file, a " + std::string(changed ? "changed " : "") + "copy of " +
             from.filename().string();
      done = copy(from, made) && (!changed || edit(made, table)) && set_time(made, later()) &&
             ::rename(made.c_str(), path.c_str()) == 0;
    } else if (r < 55) {
      const auto size = static_cast<size_t>(fs::file_size(path));
      const size_t cut = size == 0    ? 0
                         : chance(50) ? size - 1 - below(std::min<size_t>(size, 600))
                                      : below(size);
      what = "cut short to " + std::to_string(cut);
      done = ::truncate(path.c_str(), static_cast<off_t>(cut)) == 0 && set_time(path, later());
      file.pristine = false;
    } else if (r < 75) {
      std::string name = odd_case(file.name);
      for (int tries = 0; name == file.name && tries < 8; ++tries) name = odd_case(file.name);
      what = "renamed to " + name;
      done = ::rename(path.c_str(), name.c_str()) == 0;
      file.name = name;
    } else {
      what = "removed";
      done = ::unlink(path.c_str()) == 0;
      file.present = false;
    }
    history_.push_back(path.string() + ": " + what);
    if (!done) ADD_FAILURE() << "could not change " << path << ": " << what;
    return done;
  }

  bool step() {
    if (kept_.context.error && chance(80)) return init();
    std::vector<size_t> open = tables_where(true);
    if (open.empty()) return chance(70) ? open_table() : change_files();
    const size_t t = any(open);
    const size_t r = below(100);
    if (r < 9) return open_table();
    if (r < 16) return find_tag(t);
    if (r < 24) return select_tag(t);
    if (r < 31) return move("D4TOP", t, [](OpenTable* table) { return D4TOP(table); });
    if (r < 45) return seek(t);
    if (r < 61) return skip(t);
    if (r < 66) return go(t);
    if (r < 80) return read_field(t);
    if (r < 87) return close_one(t);
    if (r < 89) return close_all();
    if (r < 98) return change_files();
    if (r < 99) {
      // The engine's caches let go: a kept table holds what it read of its files itself.
      return both("MEM4RESET", [&](Side& side) {
        MEM4RESET();
        return look(side, t);
      });
    }
    return init();
  }

  // Runs STEPS operations from SEED; stops at the first difference.
  void run(uint64_t seed, int steps) {
    seed_ = seed;
    random_.seed(seed);
    for (step_ = 0; step_ < steps; ++step_) {
      if (!step()) return;
    }
  }

  testing::TempDir dir_;
  testing::ScopedCwd cwd_;
  std::vector<std::vector<FileState>> files_;   // per table
  std::vector<std::vector<std::string>> keys_;  // per table: texts seen in its records and keys
  NewFiles new_files_;
  Side kept_;
  Side fresh_;
  StderrTap tap_;
  std::deque<std::string> history_;  // the last operations, for the report of a difference
  std::mt19937_64 random_;
  uint64_t seed_ = 0;
  int step_ = 0;
  struct timespec later_ {};
};

TEST_F(ReopenProperty, ATableTakenUpAgainSeesWhatANewOneSees) {
  ASSERT_TRUE(tap_.ok());
  const char* full_size = std::getenv("VELK_FULL_PROPERTY");
  const bool full = full_size != nullptr && std::string_view(full_size) == "1";
  const char* replay = std::getenv("VELK_PROPERTY_SEED");
  uint64_t seed = replay != nullptr ? std::strtoull(replay, nullptr, 10)
                  : full            ? std::random_device{}()
                                    : 20261222;
  if (full) std::printf("reopen property: seed %llu\n", static_cast<unsigned long long>(seed));
  run(seed, full ? 200000 : 2000);
}

}  // namespace
}  // namespace velk::engine

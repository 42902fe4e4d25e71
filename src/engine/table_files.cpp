#include "engine/table_files.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "engine/text.h"

namespace velk::engine {

namespace {

// Where the file name of PATH begins: after its last '/'.
std::string_view file_name_of(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

Status named(std::string_view path, const Status& s) {
  std::string message(file_name_of(path));
  message += ": ";
  message += s.message();
  return {s.code(), std::move(message)};
}

// Where the extension of NAME begins as std::filesystem::path sees it: the last dot of the
// file name, not a leading one, none for "." and ".." (npos). Found on the string, as this
// runs for every open.
size_t extension_at(std::string_view name) {
  size_t start = name.rfind('/');
  start = start == std::string_view::npos ? 0 : start + 1;
  std::string_view file_name = name.substr(start);
  if (file_name == "." || file_name == "..") return std::string_view::npos;
  size_t dot = file_name.rfind('.');
  return dot == 0 || dot == std::string_view::npos ? std::string_view::npos : start + dot;
}

std::string_view extension_of(std::string_view name) {
  size_t at = extension_at(name);
  return at == std::string_view::npos ? std::string_view() : name.substr(at);
}

// NAME with its extension replaced by EXTENSION into OUT (its storage reused).
void sibling_into(std::string_view name, const char* extension, std::string* out) {
  size_t at = extension_at(name);
  out->assign(name.substr(0, at == std::string_view::npos ? name.size() : at));
  // In the case of the table's own extension, so that the exact name is tried first.
  std::string_view own = extension_of(name);
  bool lower = std::any_of(own.begin(), own.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  for (const char* c = extension; *c != '\0'; ++c) {
    *out += lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(*c))) : *c;
  }
}

// Whether the table at NAME is a database container (its index and memo file are named so).
bool is_container(std::string_view name) {
  return equal_ignoring_case(extension_of(name), ".DBC");
}

const char* index_extension(bool container) {
  return container ? ".DCX" : ".CDX";
}

const char* memo_extension(bool container, MemoKind kind) {
  return container ? ".DCT" : kind == MemoKind::kFpt ? ".FPT" : ".DBT";
}

Status index_open_failed(std::string_view name, const Status& s) {
  return named(name,
               s.code() == ErrorCode::kNotFound ? Status::NotFound("production index missing") : s);
}

// Opens the production index and the memo file of FILES' table as OPTIONS ask.
Status open_siblings(TableFiles& files, const OpenOptions& options) {
  FileOptions file_options{options.exclusive};
  // The path the table was found by (the File lives on in the table, wherever it moves).
  const std::string& actual = files.table.file().path().string();
  bool container = is_container(actual);

  if (options.open_index && files.table.header().has_production_index()) {
    std::filesystem::path name =
        options.index.empty() ? sibling(actual, index_extension(container)) : options.index;
    Result<std::unique_ptr<File>> file = file_system().open(name, file_options);
    if (!file.ok()) return index_open_failed(name.string(), file.status());
    Result<CompoundIndex> index = CompoundIndex::open(std::move(file.value()), files.table);
    if (!index.ok()) return named(name.string(), index.status());
    files.index.emplace(std::move(index.value()));
  }

  MemoKind kind = files.table.memo_kind();
  if (options.open_memo && kind != MemoKind::kNone) {
    std::filesystem::path name =
        options.memo.empty() ? sibling(actual, memo_extension(container, kind)) : options.memo;
    Result<std::unique_ptr<File>> file = file_system().open(name, file_options);
    if (!file.ok()) return named(name.string(), file.status());
    Result<MemoFile> memo = MemoFile::open(std::move(file.value()), kind);
    if (!memo.ok()) return named(name.string(), memo.status());
    files.memo.emplace(std::move(memo.value()));
  }
  return Status::Ok();
}

}  // namespace

std::filesystem::path sibling(const std::filesystem::path& path, const char* extension) {
  std::string result;
  sibling_into(path.string(), extension, &result);
  return result;
}

Result<TableFiles> open_table_files(const std::filesystem::path& path, const OpenOptions& options) {
  FileOptions file_options{options.exclusive};
  Result<std::unique_ptr<File>> dbf = file_system().open(path, file_options);
  if (!dbf.ok()) return named(path.string(), dbf.status());
  Result<Table> table = Table::open(std::move(dbf.value()));
  if (!table.ok()) return named(path.string(), table.status());
  TableFiles files{std::move(table.value()), std::nullopt, std::nullopt};
  Status s = open_siblings(files, options);
  if (!s.ok()) return s;
  return files;
}

void TableFiles::close() {
  table.close();
  if (index) index->close();
  if (memo) memo->close();
}

bool TableFiles::reopenable() const {
  return table.reopenable() && (!index || index->reopenable()) && (!memo || memo->reopenable());
}

Result<Reopened> TableFiles::reopen(const std::string& path, bool exclusive, SiblingNames* names) {
  FileOptions file_options{exclusive};
  Result<Reopened> reopened = table.reopen(path, file_options);
  if (!reopened.ok()) return named(path, reopened.status());
  if (*reopened == Reopened::kChanged) {
    // A changed header may mark another index or memo file, or none: both are opened anew.
    names->table.clear();
    index.reset();
    memo.reset();
    OpenOptions options;
    options.exclusive = exclusive;
    Status s = open_siblings(*this, options);
    if (!s.ok()) return s;
    return Reopened::kChanged;
  }
  // The same table: the same index and memo file are marked (the header is the same), named
  // after the table's path as found now.
  const std::string& actual = table.file().path().string();
  if (names->table != actual) {
    names->table = actual;
    bool container = is_container(actual);
    if (index) sibling_into(actual, index_extension(container), &names->index);
    if (memo) sibling_into(actual, memo_extension(container, memo->kind()), &names->memo);
  }
  if (index) {
    Result<Reopened> file = index->reopen_file(names->index, file_options);
    if (!file.ok()) return index_open_failed(names->index, file.status());
    if (*file == Reopened::kChanged) {
      Status s = index->reread(table);
      if (!s.ok()) return named(names->index, s);
      reopened = Reopened::kChanged;
    }
  }
  if (memo) {
    Result<Reopened> file = memo->reopen(names->memo, file_options);
    if (!file.ok()) return named(names->memo, file.status());
  }
  return reopened;
}

Result<Bytes> TableFiles::memo_bytes(Bytes record, const FieldInfo& field) const {
  if (!field.is_memo()) return Status::InvalidArgument("field " + field.name + " is not a memo");
  Result<uint32_t> block = memo_block(Table::field_bytes(record, field));
  if (!block.ok()) return block.status();
  if (*block == 0) return Bytes{};
  if (!memo) return Status::NotFound("no memo file open");
  return memo->memo(*block);
}

}  // namespace velk::engine

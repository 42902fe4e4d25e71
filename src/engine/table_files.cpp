#include "engine/table_files.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "engine/counters.h"
#include "engine/text.h"

namespace velk::engine {

namespace {

Status named(const std::filesystem::path& path, const Status& s) {
  return {s.code(), path.filename().string() + ": " + s.message()};
}

}  // namespace

namespace {

// Where the extension of NAME begins as std::filesystem::path sees it: the last dot of the
// file name, not a leading one, none for "." and ".." (npos). Found on the string, as this
// runs for every open.
size_t extension_at(const std::string& name) {
  size_t start = name.rfind('/');
  start = start == std::string::npos ? 0 : start + 1;
  std::string_view file_name = std::string_view(name).substr(start);
  if (file_name == "." || file_name == "..") return std::string::npos;
  size_t dot = file_name.rfind('.');
  return dot == 0 || dot == std::string_view::npos ? std::string::npos : start + dot;
}

std::string_view extension_of(const std::string& name) {
  size_t at = extension_at(name);
  return at == std::string::npos ? std::string_view() : std::string_view(name).substr(at);
}

}  // namespace

std::filesystem::path sibling(const std::filesystem::path& path, const char* extension) {
  const std::string& name = path.native();
  size_t at = extension_at(name);
  std::string result = name.substr(0, at == std::string::npos ? name.size() : at);
  // In the case of the table's own extension, so that the exact name is tried first.
  std::string_view own = extension_of(name);
  bool lower = std::any_of(own.begin(), own.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  for (const char* c = extension; *c != '\0'; ++c) {
    result += lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(*c))) : *c;
  }
  return result;
}

Result<TableFiles> open_table_files(const std::filesystem::path& path, const OpenOptions& options) {
  FileOptions file_options{options.exclusive};
  Result<std::unique_ptr<File>> dbf = file_system().open(path, file_options);
  if (!dbf.ok()) return named(path, dbf.status());
  Result<Table> table = Table::open(std::move(dbf.value()));
  if (!table.ok()) return named(path, table.status());
  TableFiles files{std::move(table.value()), std::nullopt, std::nullopt};
  // The path the table was found by (the File lives on in the table, wherever it moves).
  const std::filesystem::path& actual = files.table.file().path();
  bool container = equal_ignoring_case(extension_of(actual.native()), ".DBC");

  if (options.open_index && files.table.header().has_production_index()) {
    std::filesystem::path name =
        options.index.empty() ? sibling(actual, container ? ".DCX" : ".CDX") : options.index;
    Result<std::unique_ptr<File>> file = file_system().open(name, file_options);
    if (!file.ok()) {
      return named(name, file.status().code() == ErrorCode::kNotFound
                             ? Status::NotFound("production index missing")
                             : file.status());
    }
    Result<CompoundIndex> index = CompoundIndex::open(std::move(file.value()), files.table);
    if (!index.ok()) return named(name, index.status());
    files.index.emplace(std::move(index.value()));
  }

  MemoKind kind = files.table.memo_kind();
  if (options.open_memo && kind != MemoKind::kNone) {
    const char* extension = container ? ".DCT" : kind == MemoKind::kFpt ? ".FPT" : ".DBT";
    std::filesystem::path name = options.memo.empty() ? sibling(actual, extension) : options.memo;
    Result<std::unique_ptr<File>> file = file_system().open(name, file_options);
    if (!file.ok()) return named(name, file.status());
    ++counters().parses;
    Result<MemoFile> memo = MemoFile::open(std::move(file.value()), kind);
    if (!memo.ok()) return named(name, memo.status());
    files.memo.emplace(std::move(memo.value()));
  }
  return files;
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

// The opened tables of velk check and its findings.
#include "check_core.h"

#include <fmt/core.h>

#include "engine/text.h"

namespace velk::check {

// Only the ASCII letters a to z change, so "ab-1" becomes "AB-1"; bytes above 0x7F, such as a code
// page's accented letters, stay as stored.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string trim_right(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

std::string Loaded::raw(uint32_t n, int field) const {
  // field() gives -1 both for a missing field and for a table that did not open, so this return
  // must come before table() dereferences the files.
  if (field < 0) return {};
  const engine::Bytes bytes = engine::Table::field_bytes(
      table().record(n), table().fields()[static_cast<std::size_t>(field)]);
  std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

std::set<std::string> Loaded::value_set(std::string_view name) const {
  std::set<std::string> values;
  const int f = field(name);
  // An unopened table has no records and leaves the set empty; a missing field in a table with
  // records leaves one empty text.
  for (uint32_t n = 1; n <= records(); ++n) values.insert(value(n, f));
  return values;
}

void Catalogue::add(const std::string& table, uint32_t record, std::string field,
                    std::string message) {
  // A message may quote the table's texts: shown in its code page.
  const auto found = tables_.find(table);
  // No codec exists for a table that was never opened or failed to open; its message is then only
  // made valid UTF-8.
  const std::optional<text::TextCodec>* codec =
      found != tables_.end() ? &found->second.codec : nullptr;
  if (codec != nullptr && codec->has_value()) {
    message = codec->value().to_utf8(message);
  } else {
    message = text::valid_utf8(message);
  }
  findings_.push_back({table + ".DBF", record, std::move(field), std::move(message)});
}

void Catalogue::open(const writer::SchemaTable& schema) {
  // The entry is made before anything can fail, because usable() and at() throw for a table
  // without one.
  Loaded& table = tables_[schema.name];
  table.file = schema.name + ".DBF";
  engine::OpenOptions options;
  options.exclusive = true;  // as the library opens it: a table another program holds fails
  engine::Result<engine::TableFiles> result = engine::open_table_files(dir_ / table.file, options);
  if (!result.ok()) {
    const engine::Status& status = result.status();
    add(schema.name, 0, "",
        status.code() == engine::ErrorCode::kNotFound &&
                status.message().find("index") == std::string::npos
            ? "the table is missing"
            : "the table cannot be opened: " + status.message());
    return;
  }
  table.files = std::make_unique<engine::TableFiles>(std::move(result.value()));
  // The codec must be set before the truncation finding below, since add() looks it up.
  table.codec.emplace(text::shown_code_page(table.table().header().code_page, fallback_));
  if (table.files->table.truncated()) {
    // The engine refuses to open a table shorter than its header says.
    add(schema.name, 0, "",
        fmt::format("the table cannot be opened: it holds {} of its {} records", table.records(),
                    table.table().header().record_count));
    // Dropped only after the message has read its counts; from here usable() is false.
    table.files.reset();
  }
}

}  // namespace velk::check

// The table-engine operations: thin wrappers over the engine's classes. Each failure the
// engine detects is reported here, as one line on standard error naming the operation, the
// file or name and the reason, and puts the context into its error state.
#include "engine/operations.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/counters.h"
#include "engine/four_digits.h"
#include "engine/open_table.h"
#include "engine/text.h"

namespace velk::engine {

Context::Context() = default;
Context::~Context() = default;

namespace {

char empty_text[1] = {0};

void report(const Context* context, std::string_view operation, std::string_view name,
            std::string_view reason) {
  std::fprintf(stderr, "velk600 engine: %.*s %.*s: %.*s\n", static_cast<int>(operation.size()),
               operation.data(), static_cast<int>(name.size()), name.data(),
               static_cast<int>(reason.size()), reason.data());
  if (context->on_report == nullptr) return;
  std::string line;
  line.reserve(operation.size() + name.size() + reason.size() + 3);
  line.append(operation).append(" ").append(name).append(": ").append(reason);
  context->on_report(line);
}

// Reports a failure and enters the error state.
void fail(Context* context, std::string_view operation, std::string_view name,
          std::string_view reason) {
  report(context, operation, name, reason);
  context->error = true;
  for (auto& table : context->tables) {
    table->eof = true;
    table->moved();
  }
}

// True when another program cut one of the table's files short while it was being read.
bool cut_short(const OpenTable* table) {
  const TableFiles& files = table->files;
  return files.table.file().cut_short() || (files.index && files.index->file().cut_short()) ||
         (files.memo && files.memo->file().cut_short());
}

// Looks at the table's files after some file was found cut short since the table last did.
[[gnu::noinline]] bool refused_after_cut_short(OpenTable* table, uint64_t count) {
  if (cut_short(table)) {
    fail(table->context, "read", table->name, "cut short by another program while it was read");
  } else {
    table->cut_short_seen = count;
  }
  return table->context->error;
}

// True when the operation on TABLE must fail: a null table, the error state, or a file of the
// table cut short. The files are looked at only when some file was found cut short since the
// table last looked: every table operation comes here, and most processes never see a file cut
// short, so the usual cost is two loads and one call for the count.
inline bool refused(OpenTable* table) {
  if (table == nullptr) return true;
  if (table->context->error) return true;
  const uint64_t count = cut_short_count();
  if (count != table->cut_short_seen) return refused_after_cut_short(table, count);
  return false;
}

// Reports a tag entry that points past the table's records (kept out of the way of the
// position's fast path).
[[gnu::noinline, gnu::cold]] int record_out_of_range(OpenTable* table, const char* operation,
                                                     uint32_t record) {
  fail(table->context, operation, table->name,
       "tag " + table->selected->tag->name() + " points to record " + std::to_string(record) +
           " beyond the table");
  return kError;
}

// Makes the record under the selected tag's cursor current.
inline int take_cursor(OpenTable* table, const char* operation) {
  const Cursor& cursor = table->selected->cursor;
  table->synced = true;
  if (cursor.at_end()) {
    table->go(table->current, true);
    return kEof;
  }
  const uint32_t record = cursor.record();
  if (record == 0 || record > table->files.table.record_count()) {
    return record_out_of_range(table, operation, record);
  }
  table->go(record, false);
  return kFound;
}

int cursor_failed(OpenTable* table, const char* operation, const Status& s) {
  fail(table->context, operation, table->name, s.message());
  return kError;
}

// Puts the selected tag's cursor on the current record (after D4GO or D4TAG_SELECT).
Status sync_cursor(OpenTable* table) {
  Cursor& cursor = table->selected->cursor;
  table->synced = true;
  Status s = cursor.top();
  while (s.ok() && !cursor.at_end() && cursor.record() != table->current) s = cursor.next();
  return s;
}

int skip_record_order(OpenTable* table, int32_t n) {
  int64_t count = table->files.table.record_count();
  int64_t target = (table->eof ? count + 1 : table->current) + static_cast<int64_t>(n);
  if (target > count) {
    table->eof = true;
    table->moved();
    return kEof;
  }
  if (target < 1) {
    if (count == 0) return kEof;
    table->go(1, false);
    return kBof;
  }
  table->go(static_cast<uint32_t>(target), false);
  return kFound;
}

int skip_tag_order(OpenTable* table, int32_t n) {
  Cursor& cursor = table->selected->cursor;
  Status s;
  if (!table->synced && !table->eof) s = sync_cursor(table);
  if (!s.ok()) return cursor_failed(table, "D4SKIP", s);
  if (table->eof && n < 0) {
    // From end of file a backward skip starts at the last key in tag order.
    s = cursor.bottom();
    ++n;
  } else if (table->eof) {
    return kEof;
  }
  for (; n > 0 && s.ok() && !cursor.at_end(); --n) s = cursor.next();
  for (; n < 0 && s.ok() && !cursor.at_end(); ++n) {
    s = cursor.previous();
    if (s.ok() && cursor.at_end()) {
      // Moved back past the first key: stay on it.
      s = cursor.top();
      if (!s.ok()) break;
      take_cursor(table, "D4SKIP");
      return kBof;
    }
  }
  if (!s.ok()) return cursor_failed(table, "D4SKIP", s);
  return take_cursor(table, "D4SKIP");
}

char* into_buffer(Context* context, Bytes bytes) {
  std::vector<char>& buffer = context->buffer;
  // The buffer only grows: shrinking it for a short field would make the next long one fill
  // the regrown part with zeros first.
  if (buffer.size() < bytes.size() + 1) buffer.resize(bytes.size() + 1);
  if (!bytes.empty()) std::memcpy(buffer.data(), bytes.data(), bytes.size());  // data may be null
  buffer[bytes.size()] = 0;
  return buffer.data();
}

// FIELD's bytes in the current record. The handle holds the field's place; the record is
// always record_length bytes (a record or the blank one), which the field lies within by the
// layout's check that the widths add up: the check here costs one compare and keeps the read
// inside the record whatever happens.
[[gnu::always_inline]] inline Bytes field_of(const OpenField* field) {
  ++counters().field_reads;
  const Bytes record = field->table->current_record();
  if (record.size() < static_cast<size_t>(field->offset) + field->width) return {};
  return {record.data() + field->offset, field->width};
}

// The value of a numeric field: its text, or the stored binary number of the Visual FoxPro
// types I, B and Y.
double number_of(const OpenField* field) {
  Bytes bytes = field_of(field);
  switch (field->type) {
    case 'I':
      if (bytes.size() == 4) return static_cast<int32_t>(load_le32(bytes.data()));
      return 0.0;
    case 'B':
      if (bytes.size() == 8) {
        uint64_t bits = load_le32(bytes.data()) | (uint64_t{load_le32(bytes.data() + 4)} << 32);
        double value = std::bit_cast<double>(bits);
        return value;
      }
      return 0.0;
    case 'Y':
      if (bytes.size() == 8) {
        uint64_t bits = load_le32(bytes.data()) | (uint64_t{load_le32(bytes.data() + 4)} << 32);
        return static_cast<double>(static_cast<int64_t>(bits)) / 10000.0;
      }
      return 0.0;
    default:
      return parse_decimal(as_text(bytes));
  }
}

// A binary number narrowed to 32 bits toward zero (0 when it does not fit, or is not finite).
[[gnu::noinline]] uint32_t binary_integer_of(const OpenField* field) {
  double value = number_of(field);
  if (!(value > -2147483649.0 && value < 2147483648.0)) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

[[gnu::always_inline]] inline uint32_t integer_of(const OpenField* field) {
  if (field->binary_number) return binary_integer_of(field);
  return parse_wrapping_integer(as_text(field_of(field)));
}

std::string with_extension(const char* name) {
  std::string path = name;
  size_t slash = path.find_last_of('/');
  std::string_view base = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  if (base.find('.') == std::string_view::npos) path += ".DBF";
  return path;
}

// At most this many closed tables are kept for reuse in a context (the catalogue has some
// twenty tables); each holds the mappings of its files.
constexpr size_t kKeptClosed = 32;

// The table closed last under NAME, taken out of the kept ones; null when there is none or
// when a test's file system is in place (every open must then go through it).
std::unique_ptr<OpenTable> take_closed(Context* context, std::string_view name) {
  if (!posix_file_system_in_use()) return nullptr;
  auto& closed = context->closed;
  for (size_t i = closed.size(); i-- > 0;) {
    if (closed[i]->name == name) {
      std::unique_ptr<OpenTable> table = std::move(closed[i]);
      closed.erase(closed.begin() + static_cast<std::ptrdiff_t>(i));
      return table;
    }
  }
  return nullptr;
}

// Closes TABLE's files and keeps it for the next open of its name; a table whose files cannot
// be opened again in place is let go.
void keep_closed(Context* context, std::unique_ptr<OpenTable> table) {
  if (!table->files.reopenable()) return;
  table->files.close();
  auto& closed = context->closed;
  if (closed.size() >= kKeptClosed) closed.erase(closed.begin());
  closed.push_back(std::move(table));
}

}  // namespace

// The tables still open are closed as D4CLOSE_ALL closes them. The closed tables stay kept:
// a table taken up again depends on nothing that D4INIT resets (the settings are read at each
// open, and the error state is the context's), so the opens of the next load are reuses too.
int D4INIT(Context* context) {
  if (context == nullptr) return 0;
  D4CLOSE_ALL(context);
  context->error = false;
  context->exclusive_open = 0;
  context->buffer.clear();
  return 0;
}

int D4INIT_UNDO(Context* context) {
  if (context == nullptr) return 0;
  context->tables.clear();
  context->closed.clear();
  context->buffer = {};
  return 0;
}

void MEM4RESET() {
  release_file_cache();
}

// A table is taken up again from the closed ones when there is one of the same name: its
// files are opened, locked and looked at as a new open does, and what was read of them is
// kept only for the same unchanged files (TableFiles::reopen), so the table reads exactly what
// a new one would; its position and handles are made anew (OpenTable::start). That spares the
// allocations, the names and the cache lookups of building it.
OpenTable* D4OPEN(Context* context, const char* name) {
  if (context == nullptr) return nullptr;
  if (name == nullptr) {
    fail(context, "D4OPEN", "(null)", "no file name");
    return nullptr;
  }
  if (context->error) {
    report(context, "D4OPEN", name,
           "refused: the engine is in its error state after an earlier failure");
    return nullptr;
  }
  const bool exclusive = context->exclusive_open != 0;
  std::unique_ptr<OpenTable> open = take_closed(context, name);
  bool same_files = false;
  if (open != nullptr) {
    Result<Reopened> reopened = open->files.reopen(open->path, exclusive, &open->sibling_names);
    if (!reopened.ok()) {
      fail(context, "D4OPEN", name, reopened.status().message());
      return nullptr;
    }
    same_files = *reopened == Reopened::kSame;
  } else {
    OpenOptions options;
    options.exclusive = exclusive;
    std::string path = with_extension(name);
    Result<TableFiles> files = open_table_files(path, options);
    if (!files.ok()) {
      fail(context, "D4OPEN", name, files.status().message());
      return nullptr;
    }
    // Room for every table kept closed, taken here so that closing never allocates.
    if (context->closed.capacity() < kKeptClosed) context->closed.reserve(kKeptClosed);
    open = std::make_unique<OpenTable>(context, name, std::move(path), std::move(files.value()));
  }
  const Table& table = open->files.table;
  if (table.truncated()) {
    fail(context, "D4OPEN", name,
         "record count " + std::to_string(table.header().record_count) + " beyond the " +
             std::to_string(table.record_count()) + " whole records in the file");
    return nullptr;
  }
  open->start(same_files);
  context->tables.push_back(std::move(open));
  return context->tables.back().get();
}

int D4CLOSE(OpenTable* table) {
  if (table == nullptr) return 1;
  Context* context = table->context;
  auto& tables = context->tables;
  auto it = std::find_if(tables.begin(), tables.end(),
                         [&](const std::unique_ptr<OpenTable>& t) { return t.get() == table; });
  if (it == tables.end()) return 1;
  std::unique_ptr<OpenTable> closing = std::move(*it);
  tables.erase(it);
  keep_closed(context, std::move(closing));
  return 0;
}

int D4CLOSE_ALL(Context* context) {
  if (context == nullptr) return 0;
  for (std::unique_ptr<OpenTable>& table : context->tables) keep_closed(context, std::move(table));
  context->tables.clear();
  return 0;
}

OpenTag* D4TAG(OpenTable* table, const char* name) {
  if (table == nullptr) return nullptr;
  std::string_view wanted = name == nullptr ? "" : name;
  for (auto& tag : table->tags) {
    if (equal_ignoring_case(tag->tag->name(), trim_right(wanted))) {
      if (!tag->tag->collation().empty()) {
        fail(table->context, "D4TAG", wanted,
             "tag of " + table->name + " uses collation " + tag->tag->collation() +
                 "; only machine order is read");
        return nullptr;
      }
      return tag.get();
    }
  }
  fail(table->context, "D4TAG", wanted, "no such tag in " + table->name);
  return nullptr;
}

void D4TAG_SELECT(OpenTable* table, OpenTag* tag) {
  if (table == nullptr || (tag != nullptr && tag->table != table)) return;
  table->selected = tag;
  table->synced = false;
}

int D4TOP(OpenTable* table) {
  ++counters().tops;
  if (refused(table)) return kError;
  if (table->selected == nullptr) {
    table->go(1, table->files.table.record_count() == 0);
    return table->eof ? kEof : kFound;
  }
  Status s = table->selected->cursor.top();
  if (!s.ok()) return cursor_failed(table, "D4TOP", s);
  return take_cursor(table, "D4TOP");
}

int T4TOP(OpenTag* tag) {
  ++counters().tops;
  if (tag == nullptr || refused(tag->table)) return kError;
  Status s = tag->cursor.top();
  if (!s.ok()) return cursor_failed(tag->table, "T4TOP", s);
  if (tag->table->selected == tag) return take_cursor(tag->table, "T4TOP");
  return tag->cursor.at_end() ? kEof : kFound;
}

int D4SEEK(OpenTable* table, const char* text) {
  ++counters().seeks;
  if (refused(table)) return kError;
  if (table->selected == nullptr) {
    fail(table->context, "D4SEEK", table->name, "no tag selected");
    return kError;
  }
  const Tag& tag = *table->selected->tag;
  if (text == nullptr) text = "";
  Bytes key;
  uint8_t number_key[8];
  if (tag.key_kind() != KeyKind::kNumeric && tag.key_kind() != KeyKind::kDate) {
    // Only the first key-length bytes of the text take part in the seek; measured here by a
    // loop the compiler keeps inline (the library's keys are short, a call costs more).
    const size_t limit = tag.key_length();
    size_t length = 0;
    while (length < limit && text[length] != 0) ++length;
    key = {reinterpret_cast<const uint8_t*>(text), length};
  } else {
    const std::string_view search = text;
    // A numeric or date tag is sought by the 8-byte key of the number the text gives; a text
    // without a number is never found, and the tag's first key becomes current.
    double value = 0.0;
    bool number = false;
    if (tag.key_kind() == KeyKind::kNumeric) {
      number = find_decimal(search, &value);
    } else {
      value = julian_day(search);
      number = value != 0.0;
    }
    if (!number) {
      Status s = table->selected->cursor.top();
      if (!s.ok()) return cursor_failed(table, "D4SEEK", s);
      int result = take_cursor(table, "D4SEEK");
      return result == kFound ? kAfter : result;
    }
    encode_number_key(value, number_key);
    key = Bytes{number_key, 8};
  }
  Result<SeekOutcome> sought = table->selected->cursor.seek(key);
  if (!sought.ok()) return cursor_failed(table, "D4SEEK", sought.status());
  int result = take_cursor(table, "D4SEEK");
  if (result != kFound) return result;
  return *sought == SeekOutcome::kFound ? kFound : kAfter;
}

int D4SKIP(OpenTable* table, int32_t n) {
  ++counters().skips;
  if (refused(table)) return kError;
  if (table->selected == nullptr) return skip_record_order(table, n);
  return skip_tag_order(table, n);
}

int D4EOF(OpenTable* table) {
  return refused(table) || table->eof ? 1 : 0;
}

int D4GO(OpenTable* table, int32_t record) {
  if (refused(table)) return kError;
  if (record < 1 || static_cast<uint32_t>(record) > table->files.table.record_count()) {
    table->eof = true;
    table->moved();
    fail(table->context, "D4GO", table->name,
         "no record " + std::to_string(record) + " (the table has " +
             std::to_string(table->files.table.record_count()) + ")");
    return kEof;
  }
  table->go(static_cast<uint32_t>(record), false);
  table->synced = false;
  return kFound;
}

int32_t D4RECCOUNT(OpenTable* table) {
  if (table == nullptr) return 0;
  return static_cast<int32_t>(table->files.table.header().record_count);
}

int32_t D4RECNO(OpenTable* table) {
  if (table == nullptr) return 0;
  if (D4EOF(table)) return static_cast<int32_t>(table->files.table.record_count() + 1);
  return static_cast<int32_t>(table->current);
}

// D4FIELD for a name that the inline lookup does not decide (a long name, one with trailing
// blanks) or that is not a field of TABLE. Kept out of D4FIELD, one of the engine's most
// frequent calls, so that its common case needs no registers saved and no message built.
namespace {
[[gnu::noinline]] OpenField* field_by_any_name(OpenTable* table, const char* name) {
  const int index = table->files.table.field_names().find_long(name);
  if (index < 0) {
    fail(table->context, "D4FIELD", name, "no such field in " + table->name);
    return nullptr;
  }
  return &table->fields[static_cast<size_t>(index)];
}
}  // namespace

OpenField* D4FIELD(OpenTable* table, const char* name) {
  ++counters().field_lookups;
  if (table == nullptr) return nullptr;
  if (name == nullptr) return field_by_any_name(table, "");
  const int index = table->files.table.field_names().find_short(name);
  if (index < 0) return field_by_any_name(table, name);
  return &table->fields[static_cast<size_t>(index)];
}

OpenField* D4FIELD_J(OpenTable* table, int16_t position) {
  if (table == nullptr) return nullptr;
  if (position < 1 || static_cast<size_t>(position) > table->fields.size()) {
    fail(table->context, "D4FIELD_J", table->name,
         "no field at position " + std::to_string(position));
    return nullptr;
  }
  return &table->fields[static_cast<size_t>(position - 1)];
}

char* F4STR(OpenField* field) {
  if (field == nullptr) return empty_text;
  return into_buffer(field->table->context, field_of(field));
}

int F4TRUE(OpenField* field) {
  if (field == nullptr) return 0;
  Bytes bytes = field_of(field);
  if (bytes.empty()) return 0;
  uint8_t c = bytes[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y' ? 1 : 0;
}

int16_t F4INT(OpenField* field) {
  if (field == nullptr) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(integer_of(field)));
}

namespace {

// FIELDS as a run of four-byte text fields side by side in field order (so in the record),
// all of one open table: its first field, or null when they are not.
const OpenField* four_byte_run(std::span<OpenField* const> fields) {
  const OpenField* first = fields.empty() ? nullptr : fields[0];
  if (first == nullptr || first->info->four_byte_text_run < fields.size()) return nullptr;
  // The handles of a table's fields are made in field order, so the run is the handles from
  // the first on (there are that many: the run says so).
  for (size_t i = 1; i < fields.size(); ++i) {
    if (fields[i] != first + i) return nullptr;
  }
  return first;
}

}  // namespace

IntegerFields::IntegerFields(std::span<OpenField* const> fields)
    : fields_(fields), run_(four_byte_run(fields)) {}

void IntegerFields::read(std::span<int16_t> values, size_t stride) const {
  if (stride == 0 || values.empty()) return;
  const size_t n = std::min(fields_.size(), (values.size() - 1) / stride + 1);
  if (run_ != nullptr && n == fields_.size()) {
    const Bytes record = run_->table->current_record();
    if (record.size() >= run_->offset + 4 * n &&
        read_four_digit_run(record.data() + run_->offset, n, values, stride)) {
      counters().field_reads += n;
      return;
    }
  }
  for (size_t i = 0; i < n; ++i) values[i * stride] = F4INT(fields_[i]);
}

int32_t F4LONG(OpenField* field) {
  if (field == nullptr) return 0;
  return static_cast<int32_t>(integer_of(field));
}

char F4CHAR(OpenField* field) {
  if (field == nullptr) return 0;
  Bytes bytes = field_of(field);
  return bytes.empty() ? char{0} : static_cast<char>(bytes[0]);
}

int F4DOUBLE2(OpenField* field, double* result) {
  if (result == nullptr) return 0;
  *result = field == nullptr ? 0.0 : number_of(field);
  return 0;
}

char* F4MEMO_STR(OpenField* field) {
  if (field == nullptr) return empty_text;
  if (!field->info->is_memo()) return F4STR(field);
  ++counters().memo_reads;
  OpenTable* table = field->table;
  Result<Bytes> memo = table->files.memo_bytes(table->current_record(), *field->info);
  if (!memo.ok()) {
    fail(table->context, "F4MEMO_STR", table->name,
         "field " + field->info->name + ", record " + std::to_string(table->current) + ": " +
             memo.status().message());
    return into_buffer(table->context, {});
  }
  return into_buffer(table->context, *memo);
}

}  // namespace velk::engine

// The table writer: records, memo file and production index of one table.
//
// DBF layout written (FoxPro 2 form):
//   0   version 0x03, or 0xF5 with memo fields
//   1   date of last update: year - 1900, month, day
//   4   u32 LE record count     8  u16 LE header length (32 + 32 n + 1)
//   10  u16 LE record length    28 flags: 0x01 when a production .CDX belongs to the table
//   29  code page mark (0: none given)
//   32  n field descriptors of 32 bytes: name NUL-padded (11), type, u32 LE offset in the
//       record, width, decimals, zeros; then 0x0D
//   then the records, then one 0x1A.
#include "writer/table_writer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>

#include "writer/compact_index.h"

namespace velk::writer {

namespace {

// Stores the low 16 bits of V, low byte first, over bytes that must already exist in OUT. A header
// of 255 fields is 32 + 8160 + 1 = 8193 bytes, 0x2001, and lands as 01 20.
void put16(std::vector<char>& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::vector<char>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The length tests come first so that name[0] is read only when there is one. The casts keep bytes
// above 0x7F from reaching the character functions as negative values, which is undefined.
bool valid_tag_name(const std::string& name) {
  return !name.empty() && name.size() <= static_cast<std::size_t>(kMaxNameLength) &&
         std::isalpha(static_cast<unsigned char>(name[0])) != 0 &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
         });
}

// A failed open, write or close leaves the stream in a failed state, so one test is enough. It has
// to follow close(), because that is when the last buffered bytes go out.
Status write_file(const std::filesystem::path& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return Status::Error("cannot write " + path.string());
  return {};
}

// Orders records (by index from 0) by their keys as unsigned bytes, equal keys by record.
struct KeyOrder {
  const char* keys;    // key_length bytes per record
  std::size_t length;  // the key length
  bool operator()(std::uint32_t a, std::uint32_t b) const {
    const char* key_a = keys + static_cast<std::size_t>(a) * length;
    const char* key_b = keys + static_cast<std::size_t>(b) * length;
    const int order = std::memcmp(key_a, key_b, length);
    // std::sort does not keep the order of equal elements; the record index as second criterion
    // makes the result the same on each run.
    return order != 0 ? order < 0 : a < b;
  }
};

// The system clock counts from the Unix epoch, so this is the UTC date, which near midnight can
// differ from the local one.
UpdateDate today() {
  const auto now = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const std::chrono::year_month_day ymd(now);
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

}  // namespace

// Everything is built in a local writer and moved out at the end, so a refused definition leaves
// *writer as it was.
Status TableWriter::Make(TableDef def, TableWriter* writer) {
  TableWriter result;
  for (char& c : def.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (def.name.empty()) return Status::Error("a table needs a name");
  Status status = RecordLayout::Make(def, &result.layout_);
  if (!status.ok()) return status;
  // Takes the checked definitions back from the layout, so that def() shows the same upper-cased
  // names and fixed widths that the records use.
  for (std::size_t i = 0; i < def.fields.size(); ++i)
    def.fields[i] = result.layout_.fields()[i].def;
  std::set<std::string, std::less<>> names;
  for (auto& tag : def.tags) {
    for (char& c : tag.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!valid_tag_name(tag.name)) {
      return Status::Error(
          def.name + ": tag name \"" + tag.name +
          "\" is not 1 to 10 letters, digits and underscores starting with a letter");
    }
    // Names are compared after upper-casing, so "code" and "CODE" count as the same tag.
    if (!names.insert(tag.name).second) {
      return Status::Error(def.name + ": tag " + tag.name + " appears twice");
    }
    if (!tag.for_expression.empty() && !is_not_deleted_condition(tag.for_expression)) {
      return Status::Error(def.name + ": tag " + tag.name + ": FOR " + tag.for_expression +
                           ": the only condition written is .NOT.DELETED()");
    }
    // With the 14 characters of .NOT.DELETED() a key text may have 496 characters (496 + 14 + 2 =
    // 512); one more is refused.
    if (tag.expression.size() + tag.for_expression.size() + 2 > 512) {
      return Status::Error(
          def.name + ": tag " + tag.name +
          ": the key and FOR texts take more than the 512 bytes of the tag header");
    }
    KeyExpression key;
    // Key expressions are parsed against the layout, which therefore has to be complete before
    // this loop.
    status = KeyExpression::Parse(tag.expression, result.layout_, &key);
    if (!status.ok())
      return Status::Error(def.name + ": tag " + tag.name + ": " + status.message());
    if (key.key_length() > static_cast<std::size_t>(kMaxKeyLength)) {
      return Status::Error(def.name + ": tag " + tag.name + ": key of " +
                           std::to_string(key.key_length()) + " bytes, longer than 240");
    }
    // One key is pushed per tag, in tag order; IndexBytes() relies on keys_[t] belonging to
    // def_.tags[t].
    result.keys_.push_back(std::move(key));
  }
  // Moved only now, because the messages above still read def.name.
  result.def_ = std::move(def);
  *writer = std::move(result);
  return {};
}

// count_ rises only after a record is complete, so count_ + 1 is the 1-based number of the record
// being added: with two records stored, a fault reads "record 3".
Status TableWriter::Fail(const std::string& what, int field) const {
  return Status::Error(def_.name + ": record " + std::to_string(count_ + 1) + ": " + what, field);
}

// RECORD points to the start of the whole record, not to the field. Memo fields are handled here
// because they need memos_; the other types go to encode_value(), whose message gains the table
// and record number through Fail().
Status TableWriter::Store(std::size_t field, std::string_view value, char* record) {
  const LaidOutField& slot = layout_.fields()[field];
  if (slot.def.type != 'M') {
    Status status = encode_value(slot, value, record);
    return status.ok() ? status : Fail(status.message(), static_cast<int>(field));
  }
  char* at = record + slot.offset;
  // An empty memo takes no block: the field stays blank.
  if (value.empty()) {
    std::memset(at, ' ', 10);
    return {};
  }
  const std::uint32_t block = memos_.Append(value);
  if (block == 0)
    return Fail("field " + slot.def.name + ": the memo file is full", static_cast<int>(field));
  const std::string digits = std::to_string(block);
  std::memset(at, ' ', 10);
  // Right-aligns the block number: block 8 becomes nine blanks and "8". The largest 32-bit number,
  // 4294967295, has exactly ten digits, so the start never falls before the field.
  std::copy(digits.begin(), digits.end(), at + 10 - digits.size());
  return {};
}

Status TableWriter::Add(std::span<const std::string> values, bool deleted) {
  std::vector<std::string_view> views(values.begin(), values.end());
  return Add(std::span<const std::string_view>(views), deleted);
}

// Appends a blank record and fills it in place. Whatever field fails, records_ goes back to its
// former size, so it holds count_ whole records between calls.
Status TableWriter::Add(std::span<const std::string_view> values, bool deleted) {
  const std::size_t fields = layout_.fields().size();
  if (values.size() != fields) {
    return Fail(std::to_string(values.size()) + " values for " + std::to_string(fields) +
                " fields");
  }
  // The header stores the count in 32 bits. The limit also lets the 32-bit loop counter in
  // IndexBytes() reach its end.
  if (count_ >= 0xFFFFFFFFu) return Fail("more records than the header can count");
  const std::size_t length = layout_.record_length();
  const std::size_t start = records_.size();
  records_.resize(start + length, ' ');
  // Taken after the resize, which may move the buffer.
  char* record = records_.data() + start;
  record[0] = deleted ? '*' : ' ';
  for (std::size_t i = 0; i < fields; ++i) {
    Status status = Store(i, values[i], record);
    if (!status.ok()) {
      records_.resize(start);
      return status;
    }
  }
  ++count_;
  return {};
}

std::vector<char> TableWriter::TableBytes() const {
  const auto& fields = layout_.fields();
  const std::size_t header_length = 32 + 32 * fields.size() + 1;
  // Zero-filled, so the NUL padding of the names and the unused header bytes need no writing.
  std::vector<char> out(header_length, 0);
  const UpdateDate date = date_set_ ? date_ : today();
  out[0] = static_cast<char>(layout_.has_memo() ? 0xF5 : 0x03);
  // One byte holds the year: 2026 gives 126, years before 1900 give 0 and those after 2155 give
  // 255.
  out[1] = static_cast<char>(std::clamp(date.year - 1900, 0, 255));
  out[2] = static_cast<char>(date.month);
  out[3] = static_cast<char>(date.day);
  put32(out, 4, static_cast<std::uint32_t>(count_));
  put16(out, 8, static_cast<std::uint32_t>(header_length));
  put16(out, 10, static_cast<std::uint32_t>(layout_.record_length()));
  out[28] = static_cast<char>(def_.tags.empty() ? 0x00 : 0x01);
  out[29] = static_cast<char>(def_.code_page);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t at = 32 + 32 * i;
    std::memcpy(out.data() + at, fields[i].def.name.data(), fields[i].def.name.size());
    out[at + 11] = fields[i].def.type;
    put32(out, at + 12, static_cast<std::uint32_t>(fields[i].offset));
    out[at + 16] = static_cast<char>(fields[i].def.width);
    out[at + 17] = static_cast<char>(fields[i].def.decimals);
  }
  out[header_length - 1] = 0x0D;
  out.insert(out.end(), records_.begin(), records_.end());
  out.push_back(0x1A);
  return out;
}

// Builds each tag's keys from the stored record bytes, sorts record indexes by them and hands the
// sorted keys to build_compound_index().
std::vector<char> TableWriter::IndexBytes() const {
  std::vector<SortedTag> tags;
  const std::size_t length = layout_.record_length();
  for (std::size_t t = 0; t < def_.tags.size(); ++t) {
    const KeyExpression& key = keys_[t];
    const std::size_t kl = key.key_length();
    // Deleted records get a key slot too, so that the key of record r lies at r * kl whatever the
    // tag's condition.
    std::vector<char> keys(count_ * kl);
    for (std::size_t r = 0; r < count_; ++r) {
      key.Evaluate(records_.data() + r * length, keys.data() + r * kl);
    }
    // A tag FOR .NOT.DELETED() has no entries for deleted records.
    std::vector<std::uint32_t> order;
    order.reserve(count_);
    // Make() refuses other conditions, so a non-empty one can only mean that deleted records are
    // left out.
    const bool live_only = !def_.tags[t].for_expression.empty();
    for (std::uint32_t r = 0; r < count_; ++r) {
      if (!live_only || records_[r * length] != '*') order.push_back(r);
    }
    const char* base = keys.data();
    // Keys are sorted ascending for descending tags as well; the direction is passed on as a flag.
    std::sort(order.begin(), order.end(), KeyOrder{base, kl});
    SortedTag tag;
    tag.name = def_.tags[t].name;
    tag.expression = def_.tags[t].expression;
    tag.for_expression = def_.tags[t].for_expression;
    tag.descending = def_.tags[t].descending;
    tag.key_length = kl;
    tag.filler = key.filler();
    tag.keys.resize(order.size() * kl);
    tag.records.resize(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      std::memcpy(tag.keys.data() + i * kl, base + std::size_t{order[i]} * kl, kl);
      // Indexes count from 0 and record numbers from 1: an order of 2, 0 gives records 3, 1.
      tag.records[i] = order[i] + 1;
    }
    tags.push_back(std::move(tag));
  }
  return build_compound_index(tags);
}

// Writes the table first, then index and memo, and stops at the first failure; files written
// before it stay in the folder.
Status TableWriter::Write(const std::filesystem::path& folder) {
  const std::filesystem::path base = folder / def_.name;
  std::filesystem::path index = base;
  // Appending keeps the whole table name, where replacing an extension would cut a name at its
  // last dot.
  index += ".CDX";
  std::filesystem::path memo = base;
  memo += ".FPT";
  std::filesystem::path table = base;
  table += ".DBF";
  Status status = write_file(table, TableBytes());
  if (!status.ok()) return Status::Error(def_.name + ": " + status.message());
  std::error_code ignored;
  if (def_.tags.empty()) {
    // A file that is not there is no error for remove(), and with the error code argument it does
    // not throw for other failures either.
    std::filesystem::remove(index, ignored);
  } else {
    status = write_file(index, IndexBytes());
    if (!status.ok()) return Status::Error(def_.name + ": " + status.message());
  }
  if (!layout_.has_memo()) {
    std::filesystem::remove(memo, ignored);
  } else {
    status = write_file(memo, memos_.bytes());
    if (!status.ok()) return Status::Error(def_.name + ": " + status.message());
  }
  return {};
}

}  // namespace velk::writer

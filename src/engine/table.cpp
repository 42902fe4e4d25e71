/*
 * Turns the bytes of a mapped table file into an immutable Layout that the accessors of Table read
 * from. open() runs parse() over the file's bytes and builds a Table only when that succeeds;
 * reopen() goes through open() again when the file has changed. parse() checks each length before
 * using it as a bound or divisor, so its steps depend on their order. memo_block() stands apart
 * and decodes the block reference held in a memo field.
 */
#include "engine/table.h"

#include <algorithm>

#include "engine/counters.h"
#include "engine/text.h"

namespace velk::engine {

namespace {

constexpr size_t kHeaderSize = 32;
constexpr size_t kDescriptorSize = 32;

bool known_version(uint8_t v) {
  switch (v) {
    case 0x02:
    case 0x03:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x43:
    case 0x63:
    case 0x83:
    case 0x8B:
    case 0xCB:
    case 0xF5:
    case 0xFB:
      return true;
    default:
      return false;
  }
}

// Versions without a case fall to kFpt, 0x03 included; parse() asks only when a memo field exists.
MemoKind memo_kind_for(uint8_t version) {
  switch (version) {
    case 0x83:
      return MemoKind::kDbt3;
    case 0x8B:
    case 0xCB:
      return MemoKind::kDbt4;
    default:
      return MemoKind::kFpt;
  }
}

}  // namespace

Result<std::shared_ptr<const Table::Layout>> Table::parse(Bytes bytes) {
  if (bytes.size() < kHeaderSize + 1) return Status::Corrupt("shorter than a table header");
  auto parsed = std::make_shared<Layout>();
  Layout& t = *parsed;
  TableHeader& h = t.header;
  h.version = bytes[0];
  if (!known_version(h.version)) {
    return Status::Unsupported("not a table (version byte " + std::to_string(h.version) + ")");
  }
  h.year = 1900 + bytes[1];
  // Accepts both year encodings: byte 95 gives 1995, while 24 gives 1924 and then 2024, the same
  // as byte 124.
  if (h.year < 1980) h.year += 100;
  h.month = bytes[2];
  h.day = bytes[3];
  h.record_count = load_le32(&bytes[4]);
  h.header_length = load_le16(&bytes[8]);
  h.record_length = load_le16(&bytes[10]);
  h.flags = bytes[28];
  h.code_page = bytes[29];
  // The minimum is the header, one descriptor and the terminator, 65 bytes. The upper bound keeps
  // the descriptor loop inside the file and the record count subtraction below from wrapping.
  if (h.header_length < kHeaderSize + kDescriptorSize + 1 || h.header_length > bytes.size()) {
    return Status::Corrupt("header length " + std::to_string(h.header_length) + " out of range");
  }
  if (h.record_length < 2) {
    return Status::Corrupt("record length " + std::to_string(h.record_length) + " out of range");
  }

  // Descriptors up to the 0x0D terminator, all of them inside the header.
  for (size_t at = kHeaderSize;; at += kDescriptorSize) {
    if (at >= h.header_length) return Status::Corrupt("field descriptors run past the header");
    if (bytes[at] == 0x0D) break;
    if (at + kDescriptorSize > h.header_length) {
      return Status::Corrupt("field descriptors run past the header");
    }
    const uint8_t* d = &bytes[at];
    FieldInfo f;
    // A name that fills all 11 bytes has no NUL, so the length is capped.
    size_t name_length = 0;
    while (name_length < 11 && d[name_length] != 0) ++name_length;
    f.name.assign(reinterpret_cast<const char*>(d), name_length);
    f.type = static_cast<char>(d[11]);
    f.width = d[16];
    f.decimals = d[17];
    f.flags = d[18];
    t.fields.push_back(std::move(f));
  }
  if (t.fields.empty()) return Status::Corrupt("no fields");

  // Widths must add up to the record length; failing that, try the reading in which a wide
  // character field keeps the high byte of its width in the decimals byte.
  auto layout = [&](bool wide_character) {
    uint32_t offset = 1;
    for (FieldInfo& f : t.fields) {
      f.offset = offset;
      // Each run overwrites offsets and widths, so the mask restarts from the low byte. With the
      // wide reading, width 44 and decimals 1 give 44 + 256 = 300.
      uint32_t width = f.width & 0xFF;
      if (wide_character && f.type == 'C') width |= static_cast<uint32_t>(f.decimals) << 8;
      f.width = width;
      offset += width;
    }
    return offset;
  };
  if (layout(false) != h.record_length && layout(true) != h.record_length) {
    return Status::Corrupt("field widths do not add up to the record length " +
                           std::to_string(h.record_length));
  }
  for (const FieldInfo& f : t.fields) {
    if (f.width == 0) return Status::Corrupt("field " + f.name + " has width 0");
  }
  // Walking backwards gives each field the length of the run that starts at it: C4, N4, C10, C4
  // get 2, 1, 0, 1.
  uint32_t run = 0;
  for (auto f = t.fields.rbegin(); f != t.fields.rend(); ++f) {
    const bool text_number = f->type != 'I' && f->type != 'B' && f->type != 'Y';
    run = f->width == 4 && text_number ? run + 1 : 0;
    f->four_byte_text_run = run;
  }
  t.names = FieldNames(t.fields);

  bool has_memo =
      std::any_of(t.fields.begin(), t.fields.end(), [](const FieldInfo& f) { return f.is_memo(); });
  t.memo_kind = has_memo ? memo_kind_for(h.version) : MemoKind::kNone;
  // Division drops a partial last record: 50 bytes after the header at 20 per record count as 2.
  uint64_t present = (bytes.size() - h.header_length) / h.record_length;
  t.readable_records = static_cast<uint32_t>(std::min<uint64_t>(present, h.record_count));
  t.blank.assign(h.record_length, ' ');
  return std::shared_ptr<const Layout>(std::move(parsed));
}

Result<Table> Table::open(std::unique_ptr<File> file) {
  ++counters().parses;
  Result<std::shared_ptr<const Layout>> layout = parse(file->bytes());
  if (!layout.ok()) return layout.status();
  return Table(std::move(file), std::move(layout.value()));
}

Result<Reopened> Table::reopen(const std::string& path, const FileOptions& options) {
  Result<Reopened> reopened = file_->reopen(path, options);
  if (!reopened.ok() || *reopened == Reopened::kSame) return reopened;
  // Success replaces layout_, so references from fields() end with the old one unless a
  // layout_handle() keeps it.
  Result<Table> parsed = open(std::move(file_));
  if (!parsed.ok()) return parsed.status();
  *this = std::move(parsed.value());
  return Reopened::kChanged;
}

Result<uint32_t> memo_block(Bytes field) {
  if (field.size() == 4) return load_le32(field.data());
  uint64_t value = 0;
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + (field[i] - '0');
    // Checking after every digit also keeps the 64-bit value from overflowing, however long the
    // field.
    if (value > UINT32_MAX) return Status::Corrupt("memo reference out of range");
  }
  while (i < field.size() && (field[i] == ' ' || field[i] == 0)) ++i;
  // An all-blank field gets here with 0, while "12 3" stops at the 3 and is refused.
  if (i != field.size()) return Status::Corrupt("memo reference is not a number");
  return static_cast<uint32_t>(value);
}

}  // namespace velk::engine

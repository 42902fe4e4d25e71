// libFuzzer target: the input as a .DBF table. Parses the header and fields, then reads every
// record and field the way the field readers do.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/table.h"
#include "engine/text.h"

using namespace velk::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto file = std::make_unique<MemoryFile>("fuzz.dbf",
                                           std::string(reinterpret_cast<const char*>(data), size));
  Result<Table> table = Table::open(std::move(file));
  if (!table.ok()) return 0;
  uint64_t sink = 0;
  for (uint32_t r = 1; r <= table->record_count(); ++r) {
    Bytes record = table->record(r);
    if (record.size() != table->header().record_length) __builtin_trap();
    sink += Table::is_deleted(record);
    for (const FieldInfo& field : table->fields()) {
      Bytes bytes = Table::field_bytes(record, field);
      if (bytes.size() != field.width) __builtin_trap();
      sink += parse_wrapping_integer(as_text(bytes));
      sink += static_cast<uint64_t>(parse_decimal(as_text(bytes)) != 0.0);
      if (field.is_memo()) {
        Result<uint32_t> block = memo_block(bytes);
        if (block.ok()) sink += *block;
      }
    }
  }
  sink += table->find_field("NAME");
  return static_cast<int>(sink & 0);
}

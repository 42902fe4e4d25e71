// The PE reader of the export tests.
#include "pe_exports.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace velk::testing {

namespace {

// Reads a whole PE file into memory and extracts its export and import tables by following offsets
// found in the headers. read_pe_exports loads the bytes, PeFile gives bounds-checked access to
// them, and read_tables walks from the headers to the tables. The section list must be filled
// before any relative virtual address is translated, since offset_of searches it. A failed read at
// any step makes the whole result empty rather than partial.
class PeFile {
 public:
  explicit PeFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // The little-endian number of SIZE bytes at OFFSET; nothing past the end.
  std::optional<uint32_t> number(uint64_t offset, int size) const {
    // The sum is 64-bit, so an offset near 0xFFFFFFFF taken from a 32-bit field cannot wrap round
    // and pass the test.
    if (offset + static_cast<uint64_t>(size) > bytes_.size()) return std::nullopt;
    uint32_t value = 0;
    // Goes from the highest byte down: 50 45 00 00 becomes 0x00004550.
    for (int i = size - 1; i >= 0; --i)
      value = (value << 8) | bytes_[offset + static_cast<uint64_t>(i)];
    return value;
  }
  // The zero-terminated text at OFFSET; nothing when it runs past the end.
  std::optional<std::string> text(uint64_t offset) const {
    std::string out;
    for (uint64_t i = offset; i < bytes_.size(); ++i) {
      if (bytes_[i] == 0) return out;
      out += static_cast<char>(bytes_[i]);
    }
    return std::nullopt;
  }

  struct Section {
    uint32_t address, size, raw_offset;
  };
  std::vector<Section> sections;

  // The file offset of the relative virtual address RVA.
  std::optional<uint64_t> offset_of(uint32_t rva) const {
    for (const Section& s : sections) {
      // Comparing first keeps the unsigned subtraction from wrapping. With a section at 0x1000
      // stored at 0x400, RVA 0x1234 gives file offset 0x634.
      if (rva >= s.address && rva - s.address < s.size)
        return uint64_t{s.raw_offset} + (rva - s.address);
    }
    return std::nullopt;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// Not wrapped in a block, because the variable must stay visible to the lines that follow; the
// return leaves the function using the macro.
#define VELK_READ(var, expr) \
  const auto var = (expr);   \
  if (!var) return std::nullopt;

std::optional<PeExports> read_tables(PeFile& pe) {
  VELK_READ(pe_offset, pe.number(0x3C, 4));
  VELK_READ(signature, pe.number(*pe_offset, 4));
  if (*signature != 0x00004550) return std::nullopt;  // "PE\0\0"
  const uint64_t coff = *pe_offset + 4;
  VELK_READ(section_count, pe.number(coff + 2, 2));
  VELK_READ(optional_size, pe.number(coff + 16, 2));
  const uint64_t optional = coff + 20;
  VELK_READ(magic, pe.number(optional, 2));
  PeExports out;
  out.is_64_bit = *magic == 0x20B;
  // The data directories start later in a 64-bit header, whose address and size fields are wider.
  const uint64_t directories = optional + (out.is_64_bit ? 112 : 96);
  for (uint32_t i = 0; i < *section_count; ++i) {
    // The section table follows the optional header, whose length is taken from the file; each
    // entry has 40 bytes.
    const uint64_t entry = optional + *optional_size + 40ULL * i;
    VELK_READ(virtual_size, pe.number(entry + 8, 4));
    VELK_READ(address, pe.number(entry + 12, 4));
    VELK_READ(raw_size, pe.number(entry + 16, 4));
    VELK_READ(raw_offset, pe.number(entry + 20, 4));
    pe.sections.push_back({*address, std::max(*virtual_size, *raw_size), *raw_offset});
  }

  VELK_READ(export_rva, pe.number(directories, 4));
  VELK_READ(exports, pe.offset_of(*export_rva));
  VELK_READ(base, pe.number(*exports + 16, 4));
  VELK_READ(function_count, pe.number(*exports + 20, 4));
  VELK_READ(name_count, pe.number(*exports + 24, 4));
  VELK_READ(functions_rva, pe.number(*exports + 28, 4));
  VELK_READ(names_rva, pe.number(*exports + 32, 4));
  VELK_READ(name_ordinals_rva, pe.number(*exports + 36, 4));
  VELK_READ(functions, pe.offset_of(*functions_rva));
  out.ordinal_base = *base;
  for (uint32_t i = 0; i < *function_count; ++i) {
    VELK_READ(address, pe.number(*functions + 4ULL * i, 4));
    // A zero address marks an unused slot, which is how gaps in the ordinals appear. With base 1,
    // slot 429 is ordinal 430.
    if (*address != 0) out.ordinals.insert(*base + i);
  }
  if (*name_count > 0) {
    VELK_READ(names, pe.offset_of(*names_rva));
    VELK_READ(name_ordinals, pe.offset_of(*name_ordinals_rva));
    for (uint32_t i = 0; i < *name_count; ++i) {
      VELK_READ(name_rva, pe.number(*names + 4ULL * i, 4));
      VELK_READ(name_offset, pe.offset_of(*name_rva));
      VELK_READ(name, pe.text(*name_offset));
      // The name and ordinal arrays run in parallel. The value stored is an index into the address
      // table without the base, so index 28 with base 1 is ordinal 29.
      VELK_READ(index, pe.number(*name_ordinals + 2ULL * i, 2));
      out.ordinal_of[*name] = *base + *index;
    }
  }

  VELK_READ(import_rva, pe.number(directories + 8, 4));
  if (*import_rva != 0) {
    VELK_READ(imports, pe.offset_of(*import_rva));
    // The import table carries no count: 20-byte entries follow each other until one has no name.
    // Without that end mark the reads run off the file and the result is empty.
    for (uint64_t entry = *imports;; entry += 20) {
      VELK_READ(name_rva, pe.number(entry + 12, 4));
      if (*name_rva == 0) break;
      VELK_READ(name_offset, pe.offset_of(*name_rva));
      VELK_READ(name, pe.text(*name_offset));
      out.imported_dlls.insert(*name);
    }
  }
  return out;
}

#undef VELK_READ

}  // namespace

std::optional<PeExports> read_pe_exports(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  PeFile pe(std::move(bytes));
  return read_tables(pe);
}

}  // namespace velk::testing

// The compound index file (.CDX) of a table: one compact B+ tree per tag and the tag directory.
#ifndef VELK_WRITER_COMPACT_INDEX_H
#define VELK_WRITER_COMPACT_INDEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velk::writer {

// One tag ready to be written: its keys already in tag order.
struct SortedTag {
  std::string name;            // upper case, 10 characters at most
  std::string expression;      // the key expression text, stored in the tag header
  std::string for_expression;  // the FOR condition text; empty for none
  bool descending = false;     // walked from the last key; the keys are stored ascending
  std::size_t key_length = 0;
  char filler = ' ';       // padding byte of the key type, compressed as the trailing run
  std::vector<char> keys;  // key_length bytes per entry, ascending, ties by record number
  std::vector<std::uint32_t> records;  // the record number (from 1) of each entry
};

// The bytes of a .CDX holding TAGS (sorted here by name for the directory).
std::vector<char> build_compound_index(const std::vector<SortedTag>& tags);

}  // namespace velk::writer

#endif  // VELK_WRITER_COMPACT_INDEX_H

// Readers for the reference files beside the fixture tables: the records CSV (fields as
// stored, one byte per character), the SHA-256 the facts and memo lists give, and the facts
// JSON.
#ifndef VELK_TESTS_ENGINE_REFERENCE_FILES_H
#define VELK_TESTS_ENGINE_REFERENCE_FILES_H

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixture_files.h"

namespace velk::testing {

// The rows of a CSV file (RFC 4180 quoting, fields may hold any byte), header row included.
std::vector<std::vector<std::string>> read_csv(const std::filesystem::path& path);
// The SHA-256 of BYTES in lower-case hex.
std::string sha256_hex(std::span<const uint8_t> bytes);
std::string sha256_hex(std::string_view text);
// A JSON string whose code points each stand for one byte, as those bytes.
std::string json_bytes(const std::string& utf8);
// Copies the files of fixture folder FROM whose stem is STEM (any extension) into INTO.
void copy_table_files(const std::filesystem::path& from, std::string_view stem,
                      const std::filesystem::path& into);
nlohmann::json read_json(const std::filesystem::path& path);

}  // namespace velk::testing

#endif  // VELK_TESTS_ENGINE_REFERENCE_FILES_H

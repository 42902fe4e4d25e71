// The code pages of catalogue texts and their conversion to and from UTF-8 (glibc's iconv).
//
// A table names its code page in byte 29 of its header (the language driver mark). The
// library hands the host the bytes as stored; the tools show them as UTF-8 and write UTF-8
// text sources, converting with a TextCodec.
//
//   const velk::text::CodePage* page = velk::text::code_page_named("CP850");
//   velk::text::TextCodec codec(*page);
//   std::string shown = codec.to_utf8(stored);
#ifndef VELK_TOOLS_VELK_TEXT_ENCODING_H
#define VELK_TOOLS_VELK_TEXT_ENCODING_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velk::text {

// A code page the tools know: its name (also iconv's) and its mark in byte 29.
struct CodePage {
  const char* name;  // "CP850"
  std::uint8_t mark;
};

// CP437, CP850, CP852, CP866, CP1250, CP1251, CP1252.
std::span<const CodePage> code_pages();
// "CP437, CP850, ...", for messages.
std::string code_page_names();
// The code page called NAME ("CP850", "cp850" or "850"); null when it is none of them.
const CodePage* code_page_named(std::string_view name);
// The code page of byte-29 MARK; null for 0 (none given) and for a mark the tools do not know.
const CodePage* code_page_of_mark(std::uint8_t mark);
// The code page texts are read in when a table's mark names none: FALLBACK when given, else
// CP1252.
const CodePage& code_page_or(const CodePage* fallback);
// The code page a table with byte-29 MARK is shown in: the mark's own, else as code_page_or().
const CodePage& shown_code_page(std::uint8_t mark, const CodePage* fallback);

// Byte 29 of the table DBF, read through the engine; nothing when the table cannot be opened.
std::optional<std::uint8_t> table_code_page_mark(const std::filesystem::path& dbf);

// Converts between one code page and UTF-8. Move-only (it holds the iconv descriptors).
class TextCodec {
 public:
  explicit TextCodec(const CodePage& page);
  ~TextCodec();
  TextCodec(TextCodec&&) noexcept;
  TextCodec& operator=(TextCodec&&) noexcept;
  TextCodec(const TextCodec&) = delete;
  TextCodec& operator=(const TextCodec&) = delete;

  const CodePage& page() const { return *page_; }

  // What becomes of a byte the code page does not define (0x81 in CP1252).
  enum class Undefined {
    kReplace,  // U+FFFD, for showing
    kControl,  // the control character of the same number (0x81: U+0081), as Windows reads
               // it, which from_utf8() turns back into the byte: for texts to be stored again
  };
  // BYTES as UTF-8; *UNDEFINED (when given) counts the bytes the code page does not define.
  std::string to_utf8(std::string_view bytes, std::size_t* undefined = nullptr,
                      Undefined mode = Undefined::kReplace) const;
  // UTF-8 TEXT in the code page, into *BYTES; U+0080 to U+009F give the byte of that number
  // where the code page defines none. False, with *BAD the byte offset in TEXT, at the first
  // character that is not UTF-8 or that the code page cannot hold.
  bool from_utf8(std::string_view text, std::string* bytes, std::size_t* bad) const;
  // The offset of the first byte of BYTES the code page does not define; nothing when all are.
  std::optional<std::size_t> first_undefined(std::string_view bytes) const;

 private:
  struct Descriptors;
  const CodePage* page_;
  std::unique_ptr<Descriptors> descriptors_;
};

// TEXT with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

}  // namespace velk::text

#endif  // VELK_TOOLS_VELK_TEXT_ENCODING_H

// Code pages through glibc's iconv.
#include "text_encoding.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <stdexcept>
#include <utility>

#include "engine/table_files.h"

namespace velk::text {

namespace {

// The marks are the language drivers of the xBase header.
constexpr CodePage kCodePages[] = {
    {"CP437", 0x01},  {"CP850", 0x02},  {"CP852", 0x64},  {"CP866", 0x65},
    {"CP1250", 0xC8}, {"CP1251", 0xC9}, {"CP1252", 0x03},
};

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

const auto kNoDescriptor = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)

iconv_t open_descriptor(const char* to, const char* from) {
  const iconv_t descriptor = iconv_open(to, from);
  if (descriptor == kNoDescriptor) {
    throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
  }
  return descriptor;
}

// What convert() does at a byte sequence iconv cannot convert.
enum class OnFailure {
  kStop,         // return false with *AT its offset
  kReplace,      // append U+FFFD and go on after one byte
  kControl,      // decoding: a byte 0x80-0x9F becomes U+0080-U+009F, others U+FFFD
  kControlByte,  // encoding: U+0080-U+009F becomes its byte when UNDEFINED says so
};

// Converts IN with DESCRIPTOR into *OUT, counting the bytes it could not convert into
// *SKIPPED. UNDEFINED(byte) tells a byte the code page does not define (kControlByte only).
template <class Undefined>
bool convert(iconv_t descriptor, std::string_view in, std::string* out, OnFailure on_failure,
             std::size_t* skipped, std::size_t* at, const Undefined& undefined) {
  iconv(descriptor, nullptr, nullptr, nullptr, nullptr);  // the initial state
  out->clear();
  // A single-byte code page character is at most 3 UTF-8 bytes.
  std::string buffer(in.size() * 3 + 4, '\0');
  char* source = const_cast<char*>(in.data());  // iconv's signature; it does not write there
  std::size_t source_left = in.size();
  while (source_left > 0) {
    char* target = buffer.data();
    std::size_t target_left = buffer.size();
    const std::size_t result = iconv(descriptor, &source, &source_left, &target, &target_left);
    out->append(buffer.data(), buffer.size() - target_left);
    if (result != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ, or EINVAL for a sequence cut short at the end.
    const auto byte = static_cast<unsigned char>(*source);
    std::size_t step = 1;
    if (on_failure == OnFailure::kControl && byte >= 0x80 && byte <= 0x9F) {
      out->push_back('\xC2');
      out->push_back(static_cast<char>(byte));
    } else if (on_failure == OnFailure::kControlByte && byte == 0xC2 && source_left >= 2 &&
               static_cast<unsigned char>(source[1]) >= 0x80 &&
               static_cast<unsigned char>(source[1]) <= 0x9F && undefined(source[1])) {
      out->push_back(source[1]);
      step = 2;
    } else if (on_failure == OnFailure::kReplace || on_failure == OnFailure::kControl) {
      out->append(kReplacement);
    } else {
      *at = in.size() - source_left;
      return false;
    }
    source += step;
    source_left -= step;
    if (skipped != nullptr) ++*skipped;
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

bool convert(iconv_t descriptor, std::string_view in, std::string* out, OnFailure on_failure,
             std::size_t* skipped, std::size_t* at) {
  return convert(descriptor, in, out, on_failure, skipped, at, [](char) { return false; });
}

// Every code page here holds ASCII as ASCII: such a text needs no conversion.
bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

std::span<const CodePage> code_pages() {
  return kCodePages;
}

std::string code_page_names() {
  std::string names;
  for (const CodePage& page : kCodePages)
    names += (names.empty() ? "" : ", ") + std::string(page.name);
  return names;
}

const CodePage* code_page_named(std::string_view name) {
  for (const CodePage& page : kCodePages) {
    const std::string_view full = page.name;
    if (same_ignoring_case(name, full) || name == full.substr(2)) return &page;
  }
  return nullptr;
}

const CodePage* code_page_of_mark(std::uint8_t mark) {
  for (const CodePage& page : kCodePages) {
    if (mark != 0 && page.mark == mark) return &page;
  }
  return nullptr;
}

const CodePage& code_page_or(const CodePage* fallback) {
  return fallback != nullptr ? *fallback : *code_page_named("CP1252");
}

const CodePage& shown_code_page(std::uint8_t mark, const CodePage* fallback) {
  const CodePage* own = code_page_of_mark(mark);
  return own != nullptr ? *own : code_page_or(fallback);
}

std::optional<std::uint8_t> table_code_page_mark(const std::filesystem::path& dbf) {
  engine::OpenOptions options;
  options.open_index = false;
  options.open_memo = false;
  const engine::Result<engine::TableFiles> files = engine::open_table_files(dbf, options);
  if (!files.ok()) return std::nullopt;
  return files->table.header().code_page;
}

struct TextCodec::Descriptors {
  iconv_t decode = kNoDescriptor;  // code page to UTF-8
  iconv_t encode = kNoDescriptor;  // UTF-8 to code page
  ~Descriptors() {
    if (decode != kNoDescriptor) iconv_close(decode);
    if (encode != kNoDescriptor) iconv_close(encode);
  }
};

TextCodec::TextCodec(const CodePage& page)
    : page_(&page), descriptors_(std::make_unique<Descriptors>()) {
  descriptors_->decode = open_descriptor("UTF-8", page.name);
  descriptors_->encode = open_descriptor(page.name, "UTF-8");
}

TextCodec::~TextCodec() = default;
TextCodec::TextCodec(TextCodec&&) noexcept = default;
TextCodec& TextCodec::operator=(TextCodec&&) noexcept = default;

std::string TextCodec::to_utf8(std::string_view bytes, std::size_t* undefined,
                               Undefined mode) const {
  if (is_ascii(bytes)) return std::string(bytes);
  std::string out;
  std::size_t at = 0;
  convert(descriptors_->decode, bytes, &out,
          mode == Undefined::kControl ? OnFailure::kControl : OnFailure::kReplace, undefined, &at);
  return out;
}

bool TextCodec::from_utf8(std::string_view text, std::string* bytes, std::size_t* bad) const {
  if (is_ascii(text)) {
    bytes->assign(text);
    return true;
  }
  return convert(
      descriptors_->encode, text, bytes, OnFailure::kControlByte, nullptr, bad,
      [this](char byte) { return first_undefined(std::string_view(&byte, 1)).has_value(); });
}

std::optional<std::size_t> TextCodec::first_undefined(std::string_view bytes) const {
  if (is_ascii(bytes)) return std::nullopt;
  std::string out;
  std::size_t at = 0;
  if (convert(descriptors_->decode, bytes, &out, OnFailure::kStop, nullptr, &at))
    return std::nullopt;
  return at;
}

std::string valid_utf8(std::string_view text) {
  static const iconv_t check = open_descriptor("UTF-8", "UTF-8");
  std::string out;
  std::size_t at = 0;
  convert(check, text, &out, OnFailure::kReplace, nullptr, &at);
  return out;
}

}  // namespace velk::text

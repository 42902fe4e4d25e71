// Helpers for the texts the library hands out: bounded copies into fixed buffers, the host
// text buffer (emptied, then appended to), and the whole-number parse of numeric field text.
#ifndef VELK_FRAME_HOST_TEXT_H
#define VELK_FRAME_HOST_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace velk::frame {

// The text of a C string; the empty text for null.
std::string_view c_text(const char* text);

// Copies TEXT into DEST of SIZE bytes, cut to SIZE - 1 characters, zero-terminated (SIZE 0
// writes nothing). A NUL byte inside TEXT ends it.
void copy_cut(char* dest, std::size_t size, std::string_view text);
// The same for a C string (null: the empty text), read no further than the SIZE - 1
// characters that can be kept: a field text is not measured to its end first.
void copy_cut(char* dest, std::size_t size, const char* text);

// The same for a fixed field of an exported record.
template <std::size_t N>
void copy_cut(char (&dest)[N], std::string_view text) {
  copy_cut(dest, N, text);
}
template <std::size_t N>
void copy_cut(char (&dest)[N], const char* text) {
  copy_cut(dest, N, text);
}

// copy_cut of a C string followed by REMOVE_TRAILING_SPACES on DEST, in one pass: DEST ends
// byte for byte as the two leave it (the blanks cut off the end become zero bytes), without
// measuring the copy again. Gives the length of the text kept.
std::size_t copy_trimmed(char* dest, std::size_t size, const char* text);
// The same into DEST whose SIZE bytes are all zero (a text of a new string array): only the
// kept characters are written, as the zero bytes after them are already there.
std::size_t copy_trimmed_to_zeroed(char* dest, std::size_t size, const char* text);

// A text joined from pieces straight into DEST of SIZE (at least 1) bytes: cut to SIZE - 1
// characters and zero-terminated after every piece, as copy_cut of the joined text leaves it,
// without building the joined text first.
class JoinedText {
 public:
  JoinedText(char* dest, std::size_t size);

  // Appends the C string PIECE (null appends nothing), as much of it as still fits.
  void append(const char* piece);
  // REMOVE_TRAILING_SPACES on the text so far (the blanks become zero bytes), its length known.
  void remove_trailing_blanks();

 private:
  char* dest_;              // the buffer
  std::size_t room_;        // characters it holds before its terminator
  std::size_t length_ = 0;  // characters written so far
};

// Moves the text of the C string TEXT (null: nothing) over its leading blanks, in place;
// gives TEXT. REMOVE_LEADING_SPACES hands it to the host.
char* remove_leading_blanks(char* text);

// TEXT less its trailing blanks (0x20 only; a long run of padding is passed over by words).
std::string_view without_trailing_blanks(std::string_view text);

// The whole number at the start of TEXT: leading blanks, an optional sign, then digits up
// to the first other character (a fraction is dropped); wraps to 32 bits. 0 without digits.
int32_t parse_whole_number(std::string_view text);
// The same for a C string (null: 0), in one pass: the terminator is one of the characters
// that end the number, so the text is not measured first.
int32_t parse_whole_number(const char* text);

// A host text buffer: emptied on construction, then appended to. The end is tracked, so
// appending costs the appended length only. Writes nothing for a null buffer.
class HostText {
 public:
  explicit HostText(char* buffer);

  void append(std::string_view text);
  // The same for a C string (null appends nothing): measured once, copied once.
  void append(const char* text);
  // The same for the LENGTH characters at TEXT, a C string of that length. Inline, as the
  // next one, for the host lists that join a few short texts per record.
  void append(const char* text, std::size_t length) {
    if (buffer_ == nullptr) return;
    std::memcpy(buffer_ + size_, text, length);
    size_ += length;
    buffer_[size_] = '\0';
  }
  // A NUL appends nothing, as it ends any text.
  void append(char c) {
    if (buffer_ == nullptr || c == '\0') return;
    buffer_[size_++] = c;
    buffer_[size_] = '\0';
  }
  // True when the text so far ends with C.
  bool ends_with(char c) const;

 private:
  char* buffer_;      // the host's buffer (null: writes nothing)
  std::size_t size_;  // characters written so far, excluding the terminator
};

}  // namespace velk::frame

#endif  // VELK_FRAME_HOST_TEXT_H

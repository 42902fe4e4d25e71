// The memo file (.FPT) of a table being written, filled memo by memo.
#ifndef VELK_WRITER_MEMO_FILE_H
#define VELK_WRITER_MEMO_FILE_H

#include <cstdint>
#include <string_view>
#include <vector>

namespace velk::writer {

class MemoFile {
 public:
  static constexpr std::uint32_t kBlockSize = 64;

  MemoFile();
  // Appends TEXT as a text memo; returns its block number (what the record's field holds).
  // Returns 0 when the file would outgrow its 32-bit block numbers.
  std::uint32_t Append(std::string_view text);
  // The file's bytes, the header's next-free block set.
  const std::vector<char>& bytes();

 private:
  std::vector<char> bytes_;  // header (512 bytes) and the memos written so far
};

}  // namespace velk::writer

#endif  // VELK_WRITER_MEMO_FILE_H

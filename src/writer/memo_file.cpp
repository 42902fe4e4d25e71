// Writer of FoxPro memo files.
//
// Header (512 bytes): u32 BE next free block, 2 unused bytes, u16 BE block size (64), the rest
// zero. So the first memo is block 8. Each memo starts on a block boundary: u32 BE type
// (1 = text), u32 BE length of the data, the data, zero padding to the end of its last block.
#include "writer/memo_file.h"

namespace velk::writer {

namespace {

constexpr std::size_t kHeaderSize = 512;

void put32be(std::vector<char>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

}  // namespace

MemoFile::MemoFile() : bytes_(kHeaderSize, 0) {
  bytes_[6] = 0;
  bytes_[7] = static_cast<char>(kBlockSize);
}

std::uint32_t MemoFile::Append(std::string_view text) {
  const std::size_t start = bytes_.size();
  const std::size_t blocks = (8 + text.size() + kBlockSize - 1) / kBlockSize;
  // Block numbers are written as 10 digits and as the u32 next-free field.
  if ((start / kBlockSize) + blocks > 0xFFFFFFFFu || text.size() > 0xFFFFFFFFu) return 0;
  bytes_.resize(start + blocks * kBlockSize, 0);
  put32be(bytes_, start, 1);
  put32be(bytes_, start + 4, static_cast<std::uint32_t>(text.size()));
  std::copy(text.begin(), text.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(start + 8));
  return static_cast<std::uint32_t>(start / kBlockSize);
}

const std::vector<char>& MemoFile::bytes() {
  put32be(bytes_, 0, static_cast<std::uint32_t>(bytes_.size() / kBlockSize));
  return bytes_;
}

}  // namespace velk::writer

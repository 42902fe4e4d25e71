// MemoFile: the memo texts of a table, in a FoxPro .FPT or a dBASE .DBT file.
//
// .FPT (FoxPro 2 and Visual FoxPro), integers big-endian:
//   Header, 512 bytes: 0 u32 next free block, 6 u16 block size (64 in practice; some
//   writers keep more data of their own up to 1023, so the first memo block varies).
//   A memo reference N is the file offset N * block size, where:
//     0 u32 type (1 text, 0 picture/object), 4 u32 length of the data, 8 the data.
//   The last memo need not be padded to its block boundary.
// .DBT, dBASE III (version 0x83): 512-byte blocks; block 0 is the header; a memo runs from
//   its block to the first 0x1A (two 0x1A end it in practice), or to the end of the file.
// .DBT, dBASE IV (version 0x8B): header 20 u16 LE block size (0 meaning 512); a memo starts
//   FF FF 08 00, then u32 LE length counting those 8 bytes, then the data.
//
// Block 0 is the header and never a memo, so reference 0 means "no memo" in every form. A
// memo whose length runs past the end of the file is corrupt.
#ifndef VELK_ENGINE_MEMO_FILE_H
#define VELK_ENGINE_MEMO_FILE_H

#include <cstdint>
#include <memory>

#include "engine/file.h"
#include "engine/status.h"
#include "engine/table.h"

namespace velk::engine {

class MemoFile {
 public:
  // Parses FILE's header as KIND (kFpt, kDbt3 or kDbt4).
  static Result<MemoFile> open(std::unique_ptr<File> file, MemoKind kind);

  // The data of the memo at BLOCK (empty for block 0), a view into the mapped file.
  Result<Bytes> memo(uint32_t block) const;
  uint32_t block_size() const { return block_size_; }
  MemoKind kind() const { return kind_; }
  const File& file() const { return *file_; }
  // Closes the file (see File::close); the memo file stays as it is for reopen().
  void close() { file_->close(); }
  bool reopenable() const { return file_->reopenable(); }
  // Opens the file again at PATH (see File::reopen) and, when it changed, reads its header
  // again; a failure leaves the memo file without a file, to be let go.
  Result<Reopened> reopen(const std::string& path, const FileOptions& options);

 private:
  MemoFile() = default;

  std::unique_ptr<File> file_;
  MemoKind kind_ = MemoKind::kFpt;
  uint32_t block_size_ = 512;  // bytes per block
};

}  // namespace velk::engine

#endif  // VELK_ENGINE_MEMO_FILE_H

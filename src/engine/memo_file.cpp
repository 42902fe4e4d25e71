/*
 * Hands out memo data as views into the file's bytes, without copying. The block size is settled
 * once at open, and a lookup multiplies the block number by it, then finds the end of the data by
 * the rule of the memo kind. A view must not be kept across a reopen that reports a change, since
 * the bytes are then new.
 */
#include "engine/memo_file.h"

#include <algorithm>

#include "engine/counters.h"
#include "engine/text.h"

namespace velk::engine {

Result<MemoFile> MemoFile::open(std::unique_ptr<File> file, MemoKind kind) {
  ++counters().parses;
  Bytes bytes = file->bytes();
  MemoFile m;
  m.kind_ = kind;
  switch (kind) {
    case MemoKind::kFpt:
      if (bytes.size() < 8) return Status::Corrupt("shorter than a memo file header");
      m.block_size_ = load_be16(&bytes[6]);
      break;
    case MemoKind::kDbt3:
      m.block_size_ = 512;
      break;
    case MemoKind::kDbt4:
      if (bytes.size() < 22) return Status::Corrupt("shorter than a memo file header");
      m.block_size_ = load_le16(&bytes[20]);
      if (m.block_size_ == 0) m.block_size_ = 512;
      break;
    case MemoKind::kNone:
      return Status::InvalidArgument("no memo kind");
  }
  if (m.block_size_ == 0) return Status::Corrupt("memo block size 0");
  m.file_ = std::move(file);
  return m;
}

Result<Reopened> MemoFile::reopen(const std::string& path, const FileOptions& options) {
  Result<Reopened> reopened = file_->reopen(path, options);
  // The block size stays valid for an unchanged file, so the header is parsed again only after a
  // change.
  if (!reopened.ok() || *reopened == Reopened::kSame) return reopened;
  Result<MemoFile> parsed = open(std::move(file_), kind_);
  if (!parsed.ok()) return parsed.status();
  *this = std::move(parsed.value());
  return Reopened::kChanged;
}

Result<Bytes> MemoFile::memo(uint32_t block) const {
  if (block == 0) return Bytes{};
  Bytes bytes = file_->bytes();
  // Widened first: block 67108864 of 64 bytes is offset 4294967296, which would wrap to 0 in 32
  // bits and pass the check below.
  uint64_t at = static_cast<uint64_t>(block) * block_size_;
  if (at >= bytes.size())
    return Status::Corrupt("memo block " + std::to_string(block) +
                           " beyond the end of the memo file");
  Bytes rest = bytes.subspan(static_cast<size_t>(at));
  switch (kind_) {
    case MemoKind::kFpt: {
      if (rest.size() < 8) return Status::Corrupt("memo header beyond the end of the file");
      uint32_t length = load_be32(&rest[4]);
      // Subtracting from the size, at least 8 here, cannot wrap, while adding 8 to a huge length
      // could.
      if (length > rest.size() - 8) {
        return Status::Corrupt("memo length " + std::to_string(length) +
                               " beyond the end of the memo file");
      }
      return rest.subspan(8, length);
    }
    case MemoKind::kDbt3: {
      // Without a terminator, end is rest.end() and the memo is everything left.
      auto end = std::find(rest.begin(), rest.end(), uint8_t{0x1A});
      return rest.first(static_cast<size_t>(end - rest.begin()));
    }
    case MemoKind::kDbt4: {
      if (rest.size() < 8 || rest[0] != 0xFF || rest[1] != 0xFF || rest[2] != 0x08 ||
          rest[3] != 0x00) {
        return Status::Corrupt("memo block " + std::to_string(block) + " has no memo header");
      }
      uint32_t length = load_le32(&rest[4]);
      // The length includes its 8-byte header: 20 means 12 bytes of data, 8 an empty memo, and
      // less would wrap in the subtraction.
      if (length < 8 || length - 8 > rest.size() - 8) {
        return Status::Corrupt("memo length " + std::to_string(length) +
                               " beyond the end of the memo file");
      }
      return rest.subspan(8, length - 8);
    }
    case MemoKind::kNone:
      break;
  }
  return Status::InvalidArgument("no memo kind");
}

}  // namespace velk::engine

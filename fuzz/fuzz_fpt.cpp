// libFuzzer target: the input as a memo file. The first byte picks the kind (.FPT, dBASE III
// .DBT, dBASE IV .DBT); the rest is the file, and every block of it is read as a memo.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/memo_file.h"

using namespace velk::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const MemoKind kinds[] = {MemoKind::kFpt, MemoKind::kDbt3, MemoKind::kDbt4};
  MemoKind kind = kinds[data[0] % 3];
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  Result<MemoFile> memo =
      MemoFile::open(std::make_unique<MemoryFile>("fuzz.fpt", std::move(bytes)), kind);
  if (!memo.ok()) return 0;
  uint64_t sink = 0;
  uint64_t blocks = (size - 1) / memo->block_size() + 2;
  for (uint64_t block = 0; block < blocks && block < 8192; ++block) {
    Result<Bytes> text = memo->memo(static_cast<uint32_t>(block));
    if (!text.ok()) continue;
    const uint8_t* begin = memo->file().bytes().data();
    if (!text->empty() && (text->data() < begin ||
                           text->data() + text->size() > begin + memo->file().bytes().size())) {
      __builtin_trap();
    }
    for (uint8_t b : *text) sink += b;
  }
  return static_cast<int>(sink & 0);
}

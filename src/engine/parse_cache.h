// ParseCache: what a reader parsed of a file (a table's header and fields, an index's tag
// directory), kept for the next open of the same unchanged file.
//
// A parse is tied to the File's contents() (the mapping that the file cache shares between the
// opens of a file while its device, inode, size, modification time and inode change time are
// unchanged): it is
// reused only while those contents are alive and the same, so it never outlives the bytes it
// points into and is never served for a changed file. A File without shared contents (a file
// held in memory, a test's file) is parsed on every open. The file is still opened, locked
// and closed on every open; only the parse is spared. Unlocked: the library is called one
// call at a time.
#ifndef VELK_ENGINE_PARSE_CACHE_H
#define VELK_ENGINE_PARSE_CACHE_H

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/file.h"

namespace velk::engine {

template <class Parse>
class ParseCache {
 public:
  // The parse stored for FILE's contents and KEY (what else the parse depends on), or null.
  std::shared_ptr<const Parse> find(const File& file, const void* key = nullptr) {
    std::shared_ptr<const void> contents = file.contents();
    if (contents == nullptr) return nullptr;
    for (const Entry& entry : entries_) {
      if (entry.address == contents.get() && entry.key == key &&
          entry.contents.lock() == contents) {
        return entry.parse;
      }
    }
    return nullptr;
  }

  // Keeps PARSE for FILE's contents and KEY (nothing when FILE has no shared contents). KEEP
  // is held with the entry, so that KEY's address cannot pass to another object meanwhile.
  void store(const File& file, std::shared_ptr<const Parse> parse, const void* key = nullptr,
             std::shared_ptr<const void> keep = nullptr) {
    std::shared_ptr<const void> contents = file.contents();
    if (contents == nullptr) return;
    // Entries of contents that are gone go first, then the oldest.
    std::erase_if(entries_, [](const Entry& entry) { return entry.contents.expired(); });
    if (entries_.size() >= kEntries) entries_.erase(entries_.begin());
    entries_.push_back({contents, contents.get(), key, std::move(keep), std::move(parse)});
  }

  // Lets go of every entry and of the list's own memory: a cache that is never destroyed
  // (NeverDestroyed) then holds nothing on the heap.
  void clear() {
    std::vector<Entry> gone;
    gone.swap(entries_);
  }

 private:
  static constexpr std::size_t kEntries = 64;  // more than the catalogue has files
  struct Entry {
    std::weak_ptr<const void> contents;  // the bytes the parse points into
    const void* address;                 // contents.get(), compared first
    const void* key;
    std::shared_ptr<const void> keep;  // keeps KEY alive
    std::shared_ptr<const Parse> parse;
  };
  std::vector<Entry> entries_;  // oldest first
};

}  // namespace velk::engine

#endif  // VELK_ENGINE_PARSE_CACHE_H

// The messages the library keeps for its host, and the two routines that hand them over and
// tell the engine's state.
//
// The store is a fixed array of static storage, without a constructor or a destructor: a
// message may be kept at any moment of the library's life (during its load, its unload, or
// after the host's own static objects are gone), nothing here allocates, and unloading leaves
// nothing behind. A host that never asks loses only what no longer fits.
#include "frame/library_messages.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string_view>

#include "velk600.h"

namespace velk::frame {

namespace {

constexpr std::size_t kStoreSize = 64 * 1024;

struct MessageStore {
  std::array<char, kStoreSize> text;  // whole lines, each ended by a line feed
  std::size_t length;                 // bytes of text in use
  unsigned long dropped;              // messages that did not fit since the last hand-over
};

MessageStore store{};

std::string_view kind_word(MessageKind kind) {
  switch (kind) {
    case MessageKind::kEngine:
      return "engine";
    case MessageKind::kLogged:
      return "logged";
    case MessageKind::kUnlogged:
      return "unlogged";
  }
  return "engine";
}

// Appends TEXT to LINE with its line ends made blanks, so that a message stays one line.
void append_one_line(std::span<char> line, std::size_t* at, std::string_view text) {
  for (const char c : text) line[(*at)++] = c == '\n' || c == '\r' ? ' ' : c;
}

// The line of the messages that were dropped, or an empty text when none was.
std::string_view dropped_line(std::array<char, 80>& room) {
  if (store.dropped == 0) return {};
  const int n =
      std::snprintf(room.data(), room.size(), "dropped\t%lu messages did not fit\n", store.dropped);
  return {room.data(), static_cast<std::size_t>(std::clamp(n, 0, 79))};
}

}  // namespace

void record_library_message(MessageKind kind, std::string_view message, std::string_view why) {
  const std::string_view word = kind_word(kind);
  // kind, tab, [why, tab,] message, line feed
  const std::size_t size =
      word.size() + 1 + (kind == MessageKind::kUnlogged ? why.size() + 1 : 0) + message.size() + 1;
  if (size > kStoreSize - store.length) {
    ++store.dropped;
    return;
  }
  const std::span<char> line(store.text.data() + store.length, size);
  std::size_t at = 0;
  append_one_line(line, &at, word);
  line[at++] = '\t';
  if (kind == MessageKind::kUnlogged) {
    append_one_line(line, &at, why);
    line[at++] = '\t';
  }
  append_one_line(line, &at, message);
  line[at++] = '\n';
  store.length += at;
}

void record_engine_report(std::string_view report) {
  record_library_message(MessageKind::kEngine, report);
}

}  // namespace velk::frame

int32_t GET_LIBRARY_MESSAGES(char* buffer, int32_t size) {
  using velk::frame::store;
  std::array<char, 80> room{};
  const std::string_view dropped = velk::frame::dropped_line(room);
  const std::size_t needed = store.length + dropped.size() + 1;
  if (buffer == nullptr || size < 0 || static_cast<std::size_t>(size) < needed) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return static_cast<int32_t>(needed);
  }
  char* end = std::copy_n(store.text.data(), store.length, buffer);
  end = std::copy(dropped.begin(), dropped.end(), end);
  *end = '\0';
  store.length = 0;
  store.dropped = 0;
  return static_cast<int32_t>(needed);
}

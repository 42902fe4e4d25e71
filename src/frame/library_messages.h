// What the library reported since its host last asked: the engine's one-line failure reports
// and the error-log entries, each marked with what became of it. The host takes them with
// GET_LIBRARY_MESSAGES; until then they wait in a store of fixed size.
#ifndef VELK_FRAME_LIBRARY_MESSAGES_H
#define VELK_FRAME_LIBRARY_MESSAGES_H

#include <string_view>

namespace velk::frame {

// What became of a message.
enum class MessageKind {
  kEngine,    // an engine failure report (written to standard error)
  kLogged,    // an error-log entry, appended to ERRORS.LOG
  kUnlogged,  // an error-log entry that could not be appended (WHY says why)
};

// Keeps MESSAGE for the host. WHY is only for kUnlogged. A message that no longer fits in the
// store is counted and dropped.
void record_library_message(MessageKind kind, std::string_view message, std::string_view why = {});

// The engine's report sink (Context::on_report): keeps REPORT as a kEngine message.
void record_engine_report(std::string_view report);

}  // namespace velk::frame

#endif  // VELK_FRAME_LIBRARY_MESSAGES_H

// The table-engine operations the library calls, by the names the library uses for them.
//
// They are thin wrappers over the engine's classes: each turns the class's Status into the
// operation's plain result (null, 0 or nonzero), writes the engine's one-line report on
// standard error when it fails, and puts the context into its sticky error state, which
// refuses every later open, top, seek and skip until the next D4INIT.
//
// Every operation accepts null handles: a null table, tag or field gives the failure result
// (null, nonzero, end of file, an empty text, 0), never a crash.
//
// Handles returned by D4OPEN, D4TAG, D4FIELD and D4FIELD_J belong to the context and stay
// valid until the table is closed (D4CLOSE, D4CLOSE_ALL, D4INIT_UNDO or the next D4INIT).
#ifndef VELK_ENGINE_OPERATIONS_H
#define VELK_ENGINE_OPERATIONS_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/context.h"

namespace velk::engine {

class OpenTable;  // a table opened by D4OPEN, with its production index and memo file
class OpenTag;    // one tag of an open table's production index
class OpenField;  // one field of an open table

// Results of D4TOP, D4SEEK and D4SKIP (D4SEEK: 0 only when the key was found).
inline constexpr int kFound = 0;   // positioned on a record (seek: on a matching key)
inline constexpr int kBof = 1;     // skip: moved back past the first record (stays on it)
inline constexpr int kAfter = 2;   // seek: not found, positioned on the next greater key
inline constexpr int kEof = 3;     // at end of file
inline constexpr int kError = -1;  // failure, or the context is in its error state

// Fills the context with the engine's defaults, closing whatever it still has open and
// clearing its error state. Returns 0.
int D4INIT(Context* context);
// Closes everything still open and releases the context's buffers. Returns 0.
int D4INIT_UNDO(Context* context);
// Releases the engine's memory pools (the mappings it keeps of recently opened files).
void MEM4RESET();

// Opens NAME (".DBF" added when it has no extension) in the current directory with its
// production index (when the header marks one) and its memo file (when it has memo fields),
// read-only and locked as the context's exclusive-open setting says. Null on failure.
OpenTable* D4OPEN(Context* context, const char* name);
// Closes one table with its index and memo files. Returns 0 (nonzero for a null table).
int D4CLOSE(OpenTable* table);
// Closes every table open in the context. Returns 0.
int D4CLOSE_ALL(Context* context);

// The tag NAME (compared without regard to case) of the table's production index, or null.
OpenTag* D4TAG(OpenTable* table, const char* name);
// Selects the order of D4TOP, D4SEEK and D4SKIP; null selects record-number order.
void D4TAG_SELECT(OpenTable* table, OpenTag* tag);

// Makes the first record in the selected order current: kFound, kEof or kError.
int D4TOP(OpenTable* table);
// Positions the tag on its first key: kFound, kEof or kError.
int T4TOP(OpenTag* tag);
// Seeks TEXT in the selected tag: compares the first n bytes of the keys with TEXT, n being
// strlen(TEXT) or the key length if shorter, and makes the first such record current
// (kFound). Otherwise the next greater key becomes current (kAfter), or end of file (kEof).
// kError without a selected tag or in the error state.
// A descending tag is sought in its own order: the first key in descending order that matches
// (among equal keys the highest record number), else the next smaller key. A numeric or date
// tag is sought by the 8-byte key of the number TEXT gives (a decimal number; a date as
// YYYYMMDD), found only on an equal value; a TEXT without a number (or date) is not found and
// lands on the tag's first key.
int D4SEEK(OpenTable* table, const char* text);
// Moves N records in the selected order (the library passes 1): kFound when it moved to a
// record, kEof at end of file, kError in the error state.
int D4SKIP(OpenTable* table, int32_t n);
// Nonzero at end of file and in the error state.
int D4EOF(OpenTable* table);
// Makes record RECORD current (1-based; record order). kFound, kEof when out of range, kError.
int D4GO(OpenTable* table, int32_t record);
// The number of records in the table, deleted ones included (0 for a null table).
int32_t D4RECCOUNT(OpenTable* table);
// The current record's number; D4RECCOUNT + 1 at end of file (0 for a null table).
int32_t D4RECNO(OpenTable* table);

// The field NAME (compared without regard to case and trailing blanks), or null.
OpenField* D4FIELD(OpenTable* table, const char* name);
// The field at POSITION, from 1, in the table's field order, or null.
OpenField* D4FIELD_J(OpenTable* table, int16_t position);

// The current record's field exactly as stored, full width, NUL-terminated, in the one buffer
// shared by all fields of the context (valid until the next F4STR or F4MEMO_STR). At end of
// file the current record is blank. A null field gives the empty text.
char* F4STR(OpenField* field);
// 1 when the field's first character is T, t, Y or y; else 0.
int F4TRUE(OpenField* field);
// Leading blanks, an optional sign, then digits up to the first other character; wraps to
// 16 bits (F4INT) or 32 bits (F4LONG).
int16_t F4INT(OpenField* field);
int32_t F4LONG(OpenField* field);

// Fields whose integers are read together, each as F4INT reads it, with one read counted per
// field. They are looked at once, when made: fields of one table that lie side by side in
// field order, four bytes wide and holding text, are then read four at a time. The handles
// stay the caller's, and must stay valid (their table open) while this is used.
class IntegerFields {
 public:
  explicit IntegerFields(std::span<OpenField* const> fields);
  // F4INT of field i of the current record into VALUES[i * STRIDE], for as many fields as
  // VALUES has room for.
  void read(std::span<int16_t> values, size_t stride = 1) const;

 private:
  std::span<OpenField* const> fields_;
  const OpenField* run_ = nullptr;  // the first field when they lie side by side, else null
};

// The field's first character (0 for a null field).
char F4CHAR(OpenField* field);
// Stores the field's value as a double (a decimal number after leading blanks, with fraction
// and exponent; else 0.0). Returns 0.
int F4DOUBLE2(OpenField* field, double* result);
// The memo text of the current record, NUL-terminated (the empty text when there is none);
// for a field that is not a memo, the same as F4STR.
char* F4MEMO_STR(OpenField* field);

}  // namespace velk::engine

#endif  // VELK_ENGINE_OPERATIONS_H

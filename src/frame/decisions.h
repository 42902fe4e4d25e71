// Where this library departs from the older behaviour, or settles what the older design left
// open. Every departure is listed here with the reason; the code that applies it refers to the
// constant or says so in a comment naming the decision.
#ifndef VELK_FRAME_DECISIONS_H
#define VELK_FRAME_DECISIONS_H

namespace velk::frame::decisions {

// Price text of an amount of magnitude 1,000,000 or more: frame/price_text.h.

// Widths. The fixed fields of exported records keep their sizes and a longer value is cut
// to fit; texts handed to the host keep the buffer sizes the entry points promise (a model
// line entry is at most 72 characters, a model entry at most 60, a profile label 30 and a
// value 45) and a longer value is cut; working keys built from codes keep their widths, so
// the records that match stay the same. Nothing is ever written past a buffer. The older
// code copied whatever a field held and wrote past its buffers when a value was wider.

// Numbers outside the tables (a model line, style or model number past the end, a negative
// one, or any style or model number after a reduced initialisation, which builds no style
// table) give the empty result: empty buffers, counts of 0, null lists, a destination
// charge of 0.0. The older code indexed its arrays with them unchecked.

// The reduced initialisation builds no style table; it also releases one that an earlier
// full initialisation left, since that table was built for a model line table that has just
// been rebuilt. The style table remembers the model line count it was built with and is
// walked and released by that count, never by a later recount.

// A style list always has room for style record 0, which the model pass reads even when a
// model line's style count is 0 (the blank style, or a style seek that found a key of
// another model line): the older code read past an empty list there.

// The profile values of a model line whose code is not found in "MODELLIN.DBF" are all
// empty (the count is still returned): the older code read whatever record the failed
// seek left current.

// The host entries IGETMODELLINES, IGETPROFILESTRINGS and IGETPROFILEDATA return 0 with the
// buffer empty when one of their arrays cannot be obtained; the count would promise records
// the buffer does not hold.

// GET_MODEL_STRS and GET_MODEL_PRICE_STRS set the count to 0 whenever they return null,
// the allocation failures included, so that no caller walks a null list by a stale count.

// A null host buffer or result pointer is never written through: the entry returns its
// empty result (0). Of a two-column entry given one null buffer, the other buffer is still
// emptied, as on every path.

// The unload releases everything the library holds: after VDBDEINITVELKDB it also releases
// the current colour table and the engine context, which the shutdown keeps for a later
// initialisation. (The older library's memory went away with its heap; here an unloaded
// library must not leave blocks behind.)

// Error log: each entry (three lines) is written by one write() on a descriptor opened with
// O_APPEND, so entries of processes logging at once neither interleave nor overwrite each
// other. Lines end in carriage return and line feed; a line feed inside the message becomes
// carriage return and line feed as well, as a text-mode file writes it. The day of the month
// has a leading zero (formatted here; the C library's ctime pads it with a blank). A short
// write, or a log that cannot be opened, is reported as failure (nonzero) instead of success.
// A null message logs the empty text.

// Counting walks of the catalogue (model lines, styles of a model line, models of a style)
// stop at 32767, the largest 16-bit count, instead of wrapping to a negative count that would
// size no list.

// The export list of libvelk600.so is the routines of velk600.h under their plain upper-case
// names, with C linkage, and nothing else: the table engine's operations are this library's
// inner interface and are not exported, and the Windows exit procedure has no counterpart
// (the shared library's unload event runs the unload hook).

// Two exports beyond the older library's list: KILL_COLOR_DESC_BUFFER and KILL_FEATURES
// release the blocks that GET_COLOR_DESC_BUFFER and VDBGETFEATURES hand to their callers. The
// caller owns those blocks, but they come from the library's allocator, so a host that is not
// linked against the same C run time could not release them itself.

}  // namespace velk::frame::decisions

#endif  // VELK_FRAME_DECISIONS_H

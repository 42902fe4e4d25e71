// The library's lifecycle: the initialisation that reads the configuration and builds the
// model tables, and the shutdown that releases what the subsystems hold. The only part of the
// library that calls into every subsystem; the load and unload hooks and the exported
// VDBINITVELKDB, VDBDEINITVELKDB and SET_DATABASE_CONFIGURATION run it.
#ifndef VELK_LIBRARY_LIFECYCLE_H
#define VELK_LIBRARY_LIFECYCLE_H

#include <cstdint>

namespace velk::library {

// Initialises the database in the current directory: full (MODE 0) or reduced (any other
// MODE: no specification labels, no style table). 0 when the catalogue was read, 1 when a
// table could not be built or the engine failed on a table.
int16_t initialise(int16_t mode);
// Releases the loaded option data and the model tables and closes every table; the engine
// context and the current colour table stay for a later initialisation.
void shut_down();
// The unload hooks' work: the shutdown, then what it leaves for a later initialisation (the
// current colour table, the engine context, the kept blocks), so that loading and unloading
// the library again and again leaves nothing behind; with the last mapping gone, the bus error
// handler put back the one that was there before. Everything it reaches is plain data or kept
// in storage that is never destroyed, so that it may run after the exit processing.
void unload();
// Reads the make switches of CONFIG.DBF into the make list: a make switched off is cleared,
// never restored until the next load.
void read_configuration();

}  // namespace velk::library

#endif  // VELK_LIBRARY_LIFECYCLE_H

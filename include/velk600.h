/*
 * velk600: the vehicle catalogue and pricing library, its exported C interface.
 *
 * Types at the boundary: the 16-bit int is int16_t, long is int32_t, double is double,
 * pointers are plain pointers. Every routine here has C linkage under its upper-case name
 * and is exported from libvelk600.so; nothing else is.
 *
 * Host text buffers carry no length: the host sizes them by the maxima documented with each
 * entry point. Every text entry point empties its buffers first, ends each record with "|"
 * and separates fields with a tab.
 */
#ifndef VELK600_H
#define VELK600_H

#include <stdint.h>

#if defined(VELK_BUILDING_LIBRARY)
#define VELK_API __attribute__((visibility("default")))
#else
#define VELK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Library lifecycle and database state ------------------------------------------- */

VELK_API int16_t VDBGETVER(void);

/* ---- Host text conventions and utilities ---------------------------------------------- */

/* ---- Model line table ------------------------------------------------------------------ */

/* ---- Style and model table ------------------------------------------------------------- */

/* ---- Model line profile ---------------------------------------------------------------- */

/* ---- Specifications -------------------------------------------------------------------- */

/* ---- Option package loader ------------------------------------------------------------- */

/* ---- Option selection rules ------------------------------------------------------------ */

/* ---- Packages and the PEP map ---------------------------------------------------------- */

/* ---- Finance and lease payments -------------------------------------------------------- */

/* ---- Colour table ---------------------------------------------------------------------- */

/* ---- Categories ------------------------------------------------------------------------ */

/* ---- Feature lists --------------------------------------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif /* VELK600_H */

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

/* The engine's handle of an open table, as OPENDBFFILE returns it (opaque to the host). */
typedef struct VELK_TABLE VELK_TABLE;

/* Mode 0: full initialisation; any other: reduced. 0 when ready, 1 when a table cannot be built. */
VELK_API int16_t VDBINITVELKDB(int16_t mode);
VELK_API void VDBDEINITVELKDB(void);
/* 200, always. */
VELK_API int16_t VDBGETVER(void);
VELK_API void SET_DATABASE_CONFIGURATION(void);
VELK_API VELK_TABLE* OPENDBFFILE(const char* file_name);
VELK_API int16_t GET_NUM_RECORDS(const char* file_name);
VELK_API int16_t FILE_APPEND_ERROR_MSG(const char* message);
VELK_API void DBU_EXIT_FUNC(const char* message) __attribute__((noreturn));

/* ---- Host text conventions and utilities ---------------------------------------------- */

/* Frees the first COUNT texts of *ARRAY and the array; *ARRAY becomes null. Returns null. */
VELK_API char** KILL_CHAR_ARRAY(char*** array, int16_t count);
VELK_API char* REMOVE_TRAILING_SPACES(char* text);
VELK_API char* REMOVE_LEADING_SPACES(char* text);
/* The price text of AMOUNT into OUTPUT (at least 9 bytes). */
VELK_API void MAKE_COMMA_STRING(int32_t amount, char* output);

/* ---- Model line table ------------------------------------------------------------------ */

/* One model line of the model line table, by model line number. */
typedef struct MODEL_LINE_RECORD {
  char szModelLineCode[4]; /* MODLINECOD as stored (blank-padded), zero-terminated */
  double dDestCharge;      /* DESTCHRG */
  int16_t iStyleFlag;      /* 1 when STYLEFLAG is T, t, Y or y */
} MODEL_LINE_RECORD;

VELK_API int16_t GET_NUM_MODEL_LINE_RECORDS(void);
VELK_API MODEL_LINE_RECORD* BUILD_MODEL_LINE_TABLE(void);
VELK_API void KILL_MODEL_LINE_TABLE(void);
VELK_API char** GET_MODEL_LINE_STRS(void);
VELK_API char** GET_MODEL_LINE_PRICE_STRS(void);
VELK_API char** GET_MODEL_LINE_CLIP_STRS(int16_t unused);
VELK_API double GET_DESTINATION_CHARGE(int16_t model_line);
/* Host: the model lines, one record each (at most 72 characters). */
VELK_API int16_t IGETMODELLINES(char* buffer);
VELK_API void VGETDESTCHARGE(int16_t model_line, double* charge);

/* ---- Style and model table ------------------------------------------------------------- */

/* One style of a model line with the codes of its models. */
typedef struct STYLE_RECORD {
  int16_t iNumModels;       /* models of this model line and style */
  char szStyleCode[4];      /* STY_CODE, trailing blanks removed; empty in the blank style */
  char (*pszModelCodes)[5]; /* iNumModels codes, trailing blanks removed, in MODEL tag order */
} STYLE_RECORD;

VELK_API STYLE_RECORD** BUILD_MODEL_STYLE_TABLE(void);
VELK_API void KILL_MODEL_STYLE_TABLE(void);
VELK_API char** GET_STYLE_STRS(int16_t model_line);
VELK_API char** GET_MODEL_STRS(int16_t model_line, int16_t style, int16_t* count);
VELK_API char** GET_MODEL_PRICE_STRS(int16_t model_line, int16_t style, int16_t* count);
/* The model key into KEY (at least 11 bytes). */
VELK_API void BUILD_MLL_STY_MOD_KEY(int16_t model_line, int16_t style, int16_t model, char* key);
/* Host: the models of style 0 of a model line (at most 60 characters a record). */
VELK_API int16_t IGETMODELS(int16_t model_line, char* buffer);

/* ---- Model line profile ---------------------------------------------------------------- */

/* The profile labels (31-byte texts), one per MODLILAB.DBF record. */
VELK_API char** GET_PROFILE_LABELS(void);
/* The profile values of a model line (46-byte texts); null outside the model line table. */
VELK_API char** GET_PROFILE_DATA(int16_t model_line);
/* Host: the profile labels, ":" appended where missing (at most 32 characters a record). */
VELK_API int16_t IGETPROFILESTRINGS(char* buffer);
/* Host: the profile values of a model line (at most 46 characters a record). */
VELK_API int16_t IGETPROFILEDATA(int16_t model_line, char* buffer);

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

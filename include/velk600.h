/*
 * velk600: the vehicle catalogue and pricing library, its exported C interface.
 *
 * Types at the boundary: the 16-bit int is int16_t, long is int32_t, double is double,
 * pointers are plain pointers. Every routine here has C linkage under its upper-case name
 * and is exported from libvelk600.so; nothing else is.
 *
 * Host text buffers carry no length: the host sizes them by the maxima documented with each
 * entry point (VELK_..._MAX below). Every text entry point empties its buffers first, ends each
 * record with "|" and separates fields with a tab.
 *
 * One call at a time. The library holds its state (the loaded catalogue, the tables it keeps,
 * its caches and counters) for the whole process and takes no lock around it: a host calls it
 * from one thread, or from several only when it lets each call end before the next begins
 * (a lock of its own around every call). Two calls running at once are undefined.
 *
 * What the library hands out is its own: every array, table, list and buffer an entry point
 * returns or stores through a pointer is released with the KILL_ routine documented beside
 * it (KILL_CHAR_ARRAY, KILL_COLORS_TABLE, KILL_FEATURES, ...), never with free() or delete:
 * a KILL_ routine releases every block the result holds, and how the library obtains its
 * blocks is its own.
 */
#ifndef VELK600_H
#define VELK600_H

#include <stdint.h>

/* The calling convention of every routine: __stdcall for 32-bit Windows hosts, the platform's
 * one convention everywhere else. */
#if defined(_WIN32) && !defined(_WIN64)
#define VELK_CALL __stdcall
#else
#define VELK_CALL
#endif

/* Exported from the shared library. On Windows the DLL's module-definition file lists the exports
 * (with their ordinals), so the mark is empty there. */
#if defined(VELK_BUILDING_LIBRARY) && !defined(_WIN32)
#define VELK_API __attribute__((visibility("default")))
#else
#define VELK_API
#endif

/* A routine that does not return (a mark only GNU-compatible compilers read). */
#if defined(__GNUC__)
#define VELK_NORETURN __attribute__((noreturn))
#else
#define VELK_NORETURN
#endif

/* ---- Extensions of this library: buffer sizes -----------------------------------------
 *
 * The maxima the entry points below promise, as numbers a host sizes its buffers by (the
 * library's own code is held to the same numbers). A _RECORD_MAX is the longest record of a
 * host text, its "|" included: a buffer for n records needs n times it and one byte for the
 * terminating zero. A _SIZE is a whole buffer, its terminating zero included. */
enum {
  /* IGETMODELLINES: name 31, tab, price range 18 (two price texts and " -"), five blanks, tab,
   * picture name 15, "|". */
  VELK_MODEL_LINE_RECORD_MAX = 72,
  /* IGETMODELS: name 50, tab, price text, "|". */
  VELK_MODEL_RECORD_MAX = 60,
  /* IGETPROFILESTRINGS: label 30, ":", "|". */
  VELK_PROFILE_LABEL_RECORD_MAX = 32,
  /* IGETPROFILEDATA: value 45, "|". */
  VELK_PROFILE_VALUE_RECORD_MAX = 46,
  /* IGETSPECS: label 30, ":", "|" in LABELS; text 250, "|" in VALUES. */
  VELK_SPEC_LABEL_RECORD_MAX = 32,
  VELK_SPEC_VALUE_RECORD_MAX = 251,
  /* IGETFEATURES: a label of at most 255 characters (its ":" included) or a heading, and "|",
   * in LABELS; a text of at most 255 characters and "|" in TEXTS, with a byte to spare. */
  VELK_FEATURE_LABEL_RECORD_MAX = 256,
  VELK_FEATURE_TEXT_RECORD_MAX = 257,
  /* MAKE_COMMA_STRING: the characters of a price text (its buffer holds one more). */
  VELK_PRICE_TEXT_MAX = 8,
  /* The colour name buffers of GET_COLOR_DESC_BUFFER, GET_COLORS_TABLE and VGETCOLORINFO. */
  VELK_COLOR_NAME_SIZE = 256,
  /* The red, green and blue entries of one colour (COLORS_TABLE, VGETCOLORINFO). */
  VELK_COLOR_ENTRIES = 70,
  /* The blocks of an OPTIONPACKAGE entry: the added options of an option and the price
   * adjustments of an entry (the library keeps that many and no more). */
  VELK_ADDED_OPTIONS = 5,
  VELK_OPTION_ADJUSTMENTS = 8,
  /* The packages a PEP map marks (a model with more gets no PEP map). */
  VELK_PEP_MAP_PACKAGES = 6
};

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Library lifecycle and database state ------------------------------------------- */

/* The engine's handle of an open table, as OPENDBFFILE returns it (opaque to the host). */
typedef struct VELK_TABLE VELK_TABLE;

/* Mode 0: full initialisation; any other: reduced. 0 when the catalogue was read and its tables
 * built; 1 when a table cannot be built or the engine is in its error state at the end (a table
 * missing, locked by another program or damaged: every answer would be empty; see
 * GET_ENGINE_STATUS and GET_LIBRARY_MESSAGES for why). The load hook ignores the result. */
VELK_API int16_t VELK_CALL VDBINITVELKDB(int16_t mode);
VELK_API void VELK_CALL VDBDEINITVELKDB(void);
/* 200, always. */
VELK_API int16_t VELK_CALL VDBGETVER(void);
VELK_API void VELK_CALL SET_DATABASE_CONFIGURATION(void);
VELK_API VELK_TABLE* VELK_CALL OPENDBFFILE(const char* file_name);
VELK_API int16_t VELK_CALL GET_NUM_RECORDS(const char* file_name);
VELK_API int16_t VELK_CALL FILE_APPEND_ERROR_MSG(const char* message);
VELK_API void VELK_CALL DBU_EXIT_FUNC(const char* message) VELK_NORETURN;
#if defined(_WIN32)
/* velk600.dll only: the exit procedure at ordinal 1, kept for hosts that call it. Returns 1 and
 * does nothing else: the library shuts down when it is unloaded. */
int16_t VELK_CALL WEP(int16_t exit_type);
#endif

/* ---- Host text conventions and utilities ---------------------------------------------- */

/* Frees the first COUNT texts of *ARRAY and the array; *ARRAY becomes null. Returns null. */
VELK_API char** VELK_CALL KILL_CHAR_ARRAY(char*** array, int16_t count);
VELK_API char* VELK_CALL REMOVE_TRAILING_SPACES(char* text);
VELK_API char* VELK_CALL REMOVE_LEADING_SPACES(char* text);
/* The price text of AMOUNT into OUTPUT (at least 9 bytes). */
VELK_API void VELK_CALL MAKE_COMMA_STRING(int32_t amount, char* output);

/* ---- Model line table ------------------------------------------------------------------ */

/* One model line of the model line table, by model line number. */
typedef struct MODEL_LINE_RECORD {
  char szModelLineCode[4]; /* MODLINECOD as stored (blank-padded), zero-terminated */
  double dDestCharge;      /* DESTCHRG */
  int16_t iStyleFlag;      /* 1 when STYLEFLAG is T, t, Y or y */
} MODEL_LINE_RECORD;

VELK_API int16_t VELK_CALL GET_NUM_MODEL_LINE_RECORDS(void);
VELK_API MODEL_LINE_RECORD* VELK_CALL BUILD_MODEL_LINE_TABLE(void);
VELK_API void VELK_CALL KILL_MODEL_LINE_TABLE(void);
VELK_API char** VELK_CALL GET_MODEL_LINE_STRS(void);
VELK_API char** VELK_CALL GET_MODEL_LINE_PRICE_STRS(void);
VELK_API char** VELK_CALL GET_MODEL_LINE_CLIP_STRS(int16_t unused);
VELK_API double VELK_CALL GET_DESTINATION_CHARGE(int16_t model_line);
/* Host: the model lines, one record each (at most 72 characters: VELK_MODEL_LINE_RECORD_MAX). */
VELK_API int16_t VELK_CALL IGETMODELLINES(char* buffer);
VELK_API void VELK_CALL VGETDESTCHARGE(int16_t model_line, double* charge);

/* ---- Style and model table ------------------------------------------------------------- */

/* One style of a model line with the codes of its models. */
typedef struct STYLE_RECORD {
  int16_t iNumModels;       /* models of this model line and style */
  char szStyleCode[4];      /* STY_CODE, trailing blanks removed; empty in the blank style */
  char (*pszModelCodes)[5]; /* iNumModels codes, trailing blanks removed, in MODEL tag order */
} STYLE_RECORD;

VELK_API STYLE_RECORD** VELK_CALL BUILD_MODEL_STYLE_TABLE(void);
VELK_API void VELK_CALL KILL_MODEL_STYLE_TABLE(void);
VELK_API char** VELK_CALL GET_STYLE_STRS(int16_t model_line);
VELK_API char** VELK_CALL GET_MODEL_STRS(int16_t model_line, int16_t style, int16_t* count);
VELK_API char** VELK_CALL GET_MODEL_PRICE_STRS(int16_t model_line, int16_t style, int16_t* count);
/* The model key into KEY (at least 11 bytes). */
VELK_API void VELK_CALL BUILD_MLL_STY_MOD_KEY(int16_t model_line, int16_t style, int16_t model,
                                              char* key);
/* Host: the models of style 0 of a model line (at most 60 characters a record:
 * VELK_MODEL_RECORD_MAX). */
VELK_API int16_t VELK_CALL IGETMODELS(int16_t model_line, char* buffer);

/* ---- Model line profile ---------------------------------------------------------------- */

/* The profile labels (31-byte texts), one per MODLILAB.DBF record. */
VELK_API char** VELK_CALL GET_PROFILE_LABELS(void);
/* The profile values of a model line (46-byte texts); null outside the model line table. */
VELK_API char** VELK_CALL GET_PROFILE_DATA(int16_t model_line);
/* Host: the profile labels, ":" appended where missing (at most 32 characters a record:
 * VELK_PROFILE_LABEL_RECORD_MAX). */
VELK_API int16_t VELK_CALL IGETPROFILESTRINGS(char* buffer);
/* Host: the profile values of a model line (at most 46 characters a record:
 * VELK_PROFILE_VALUE_RECORD_MAX). */
VELK_API int16_t VELK_CALL IGETPROFILEDATA(int16_t model_line, char* buffer);

/* ---- Specifications -------------------------------------------------------------------- */

/* The specifications of a model as a string array of (specification label count + 1) slots of
 * 291 bytes, the last null: first the specifications in SPEC_CAT.DBF category order, each as
 * label, ":" (unless the label already ends in one), tab, text; then empty entries. Null when
 * memory runs out or SPEC_CAT.DBF lists no category. Sets the specification count. Freed with
 * KILL_SPECIFICATION_DATA. */
VELK_API char** VELK_CALL GET_SPECIFICATION_DATA(int16_t model_line, int16_t style, int16_t model);
/* Frees *ARRAY with the specification label count and clears it. Returns 0. */
VELK_API int16_t VELK_CALL KILL_SPECIFICATION_DATA(char*** array);
/* 1 when CODE, trailing blanks removed, is empty or DDD, EEE, FFF or PPP (any case); else 0. */
VELK_API int16_t VELK_CALL INVALID_FLD(const char* code);
/* The first (specification count) labels of MODELLAB.DBF in 31-byte texts, or null. Freed with
 * KILL_CHAR_ARRAY and that count. */
VELK_API char** VELK_CALL GET_SPECIFICATION_LABELS(void);
/* Host: the listed specifications of style 0 of a model; LABELS gets label and ":" (at most 32
 * characters a record: VELK_SPEC_LABEL_RECORD_MAX), VALUES the text (at most 251:
 * VELK_SPEC_VALUE_RECORD_MAX). Returns the number listed. */
VELK_API int16_t VELK_CALL IGETSPECS(int16_t model_line, int16_t model, char* labels, char* values);

/* ---- Option package loader ------------------------------------------------------------- */

/* One price adjustment made by selecting a variable-list entry. */
typedef struct OPTIONADJUSTMENT {
  int16_t iOption; /* variable-list index of the entry whose price changes; -1 ends the list */
  double dAmount;  /* added to that price on selecting, subtracted on deselecting */
} OPTIONADJUSTMENT;

/* One preferred equipment package of the loaded model, in OPTIONP tag order. */
typedef struct OPTIONPACKAGE {
  char szPkgCode[4];         /* PKG_CODE, trailing blanks removed */
  char** ppszFixedList;      /* fixed-list texts, iNumFixedList + 1 slots, the last null */
  char** ppszFixedCodes;     /* fixed-list option codes as stored (5-byte blocks), parallel */
  int16_t iNumFixedList;     /* fixed-list entries */
  char** ppszVariableList;   /* variable-list texts, iNumVariableList + 1 slots, the last null */
  int16_t iNumVariableList;  /* variable-list entries: options and their added options */
  char* pcClass;             /* option class of each entry; a blank for an added option */
  double* pdOptionPrices;    /* current price of each entry (table price plus adjustments) */
  int16_t* piSelectableMap;  /* 1 when the entry may be chosen */
  int16_t* piSelectedMap;    /* 1 when the entry is chosen */
  int16_t** ppiAddedOptions; /* per entry 5 (VELK_ADDED_OPTIONS) indexes of its added options,
                                empty slots -1 */
  OPTIONADJUSTMENT** ppAdjustments; /* per entry 8 (VELK_OPTION_ADJUSTMENTS) adjustments, the
                                       first unused iOption -1 */
} OPTIONPACKAGE;

/* Loads the packages of (MODEL_LINE, STYLE, MODEL), or answers from memory when that model was
   the last one asked for. The package count goes to *COUNT. Null when there is nothing. */
VELK_API OPTIONPACKAGE* VELK_CALL GET_OPTION_PACK_DATA(int16_t model_line, int16_t style,
                                                       int16_t model, int16_t* count);
/* Reads MSRP and LEASE_ADJ1..3 of the model from MODEL.DBF. */
VELK_API void VELK_CALL SET_MSRP_AND_ADJUSTMENT_VALUES(int16_t model_line, int16_t style,
                                                       int16_t model);
VELK_API double VELK_CALL GET_MSRP(void);
/* Lease adjustment I + 1 (I from 0 to 2; 0.0 outside). */
VELK_API double VELK_CALL GET_LEASE_ADJ(int16_t i);
VELK_API char** VELK_CALL GET_PACKAGE_NAMES(void);
VELK_API double* VELK_CALL GET_PACKAGE_PRICES(void);
VELK_API double* VELK_CALL GET_PACKAGE_SAVINGS(void);
/* Each discards all loaded option data, that list with it; the result is null. */
VELK_API char** VELK_CALL KILL_PACKAGE_NAMES(void);
VELK_API double* VELK_CALL KILL_PACKAGE_PRICES(void);
VELK_API double* VELK_CALL KILL_PACKAGE_SAVINGS(void);
/* Discards all loaded option data (the last request and the model values stay). */
VELK_API void VELK_CALL KILL_GLOB_OPT_DATA(void);
/* The sum of the current prices of the selected entries of package PACKAGE. */
VELK_API double VELK_CALL GET_OPTIONS_TOTAL(int16_t package);
/* Per-package lists, the loader's own storage (0 or null for a package not loaded). */
VELK_API char** VELK_CALL GET_FIXED_LIST(int16_t package);
VELK_API char** VELK_CALL GET_VARIABLE_LIST(int16_t package);
VELK_API int16_t VELK_CALL GET_NUM_FIXED_LIST(int16_t package);
VELK_API int16_t VELK_CALL GET_NUM_VARIABLE_LIST(int16_t package);
VELK_API double* VELK_CALL GET_OPTION_PRICES(int16_t package);
VELK_API int16_t* VELK_CALL GET_SELECTABLE_MAP(int16_t package);
VELK_API int16_t* VELK_CALL GET_SELECTED_MAP(int16_t package);
/* Host: the variable list of a package, one record per entry: "-", text, price text. */
VELK_API int16_t VELK_CALL IGETOPTIONS(int16_t package, char* buffer);

/* ---- Option selection rules ------------------------------------------------------------ */

/* Host: a pick of menu item ITEM (the ITEM-th selectable entry) of package PACKAGE. 1 when more
   than the picked entry's own selected flag may have changed, else 0. */
VELK_API int16_t VELK_CALL IHANDLEOPTIONSMENU(int16_t package, int16_t item);
/* Host: copies the selectable and selected maps of PACKAGE (IGETOPTIONS' count of ints each). */
VELK_API void VELK_CALL VGETOPTIONSMAPS(int16_t package, int16_t* selectable, int16_t* selected);
VELK_API int16_t VELK_CALL HANDLE_OPTION_MENU_INTERACTION(int16_t package, int16_t item);
VELK_API int16_t VELK_CALL SELECT_OPTION(OPTIONPACKAGE* package, int16_t entry);
VELK_API int16_t VELK_CALL DESELECT_OPTION(OPTIONPACKAGE* package, int16_t entry);
VELK_API int16_t VELK_CALL SELECT_OPTION_ADJUSTMENTS(OPTIONPACKAGE* package, int16_t entry);
VELK_API int16_t VELK_CALL DESELECT_OPTION_ADJUSTMENTS(OPTIONPACKAGE* package, int16_t entry);

/* ---- Packages and the PEP map ---------------------------------------------------------- */

/* One distinct option of the fixed lists of the loaded model's packages. */
typedef struct PEPMAPITEM {
  char* pszText;     /* fixed-list text of the option's first occurrence (not a copy) */
  char szOptCode[5]; /* its option code as stored; empty in an unused record */
  int16_t iInPackage[VELK_PEP_MAP_PACKAGES]; /* element p is 1 when package p's fixed list holds
                                                the option */
} PEPMAPITEM;

/* Host: the package names of model (MODEL_LINE, 0, MODEL), one record each. */
VELK_API int16_t VELK_CALL IGETPEPS(int16_t model_line, int16_t model, char* buffer);
/* Host: price, savings and fixed-list texts of a package of the loaded model. */
VELK_API int16_t VELK_CALL IGETPEPITEMS(int16_t package, double* price, double* savings,
                                        char* buffer);
/* Host: the PEP map: item texts and, row by row, one mark ("X" or "-") per package. */
VELK_API int16_t VELK_CALL IGETPEPMAP(int16_t model_line, int16_t model, char* items, char* map);
VELK_API void VELK_CALL VGETPEPPRICE(int16_t package, double* price, double* savings);
/* Rebuilds the PEP map of the loaded packages; the number of distinct items goes to *COUNT. */
VELK_API PEPMAPITEM* VELK_CALL GETPEPMAP(int16_t* count);

/* ---- Finance and lease payments -------------------------------------------------------- */

VELK_API double VELK_CALL GET_DEALER_LOCAL_CHARGES(double c1, double c2, double c3, double c4,
                                                   double c5, double c6);
/* Finance figures of the loaded model with PACKAGE and its selected options. 0 when TERM is 0. */
VELK_API int16_t VELK_CALL SET_FINANCE_VALS(int16_t package, double deduction1, double deduction2,
                                            double c1, double c2, double c3, double c4, double c5,
                                            double c6, double tax_rate, double annual_rate,
                                            double term, double* tax, double* amount_financed,
                                            double* payment, double* total, double* finance_charge,
                                            double* local_charges);
/* Lease figures for the same price at the lease rate of the term. 0 when TERM is 0. */
VELK_API int16_t VELK_CALL SET_LEASE_VALS(int16_t package, double deduction1, double deduction2,
                                          double c1, double c2, double c3, double c4, double c5,
                                          double c6, double tax_rate, double term,
                                          double* monthly_tax, double* payment,
                                          double* gross_cap_cost, double* lease_charge,
                                          double* local_charges, double* rounded_payment,
                                          double* residual);
/* Finance and lease payments of a price given by the caller; writes nothing for a term < 1. */
VELK_API void VELK_CALL VCALCPAYMENTS(double price, double deduction, double tax_rate, double* tax,
                                      double annual_rate, int16_t finance_term,
                                      double* finance_payment, int16_t lease_term,
                                      double* lease_payment, double* rounded_payment);
/* Host: VCALCPAYMENTS. */
VELK_API void VELK_CALL VCOMPUTEMONTHLYPAYMENTS(double price, double deduction, double tax_rate,
                                                double* tax, double annual_rate,
                                                int16_t finance_term, double* finance_payment,
                                                int16_t lease_term, double* lease_payment,
                                                double* rounded_payment);

/* ---- Colour table ---------------------------------------------------------------------- */

/* One colour: 70 entries of red, green, blue, entry e from the COLORM.DBF fields Ree, Gee, Bee. */
typedef struct COLORS_TABLE {
  int16_t iColorValues[VELK_COLOR_ENTRIES]
                      [3]; /* [e][0] red, [e][1] green, [e][2] blue; no range imposed */
} COLORS_TABLE;

/* The colours of a model line in COLORM tag order, or null. *NAMES receives the colour name
 * list (count + 1 slots of 256 bytes, trailing blanks removed, the last null; freed with
 * KILL_CHAR_ARRAY and the count), *COUNT the number of colours (0 when there is no table). */
VELK_API COLORS_TABLE* VELK_CALL GET_COLORS_TABLE(int16_t model_line, char*** names,
                                                  int16_t* count);
/* Releases TABLE (may be null). Returns null. */
VELK_API COLORS_TABLE* VELK_CALL KILL_COLORS_TABLE(COLORS_TABLE* table);
/* A new 256-byte buffer holding the display name of colour CODE, or null when COLOR.DBF does
 * not have it. The caller owns the buffer and releases it with KILL_COLOR_DESC_BUFFER. */
VELK_API char* VELK_CALL GET_COLOR_DESC_BUFFER(const char* code);
/* Releases a buffer from GET_COLOR_DESC_BUFFER (may be null). Returns null. */
VELK_API char* VELK_CALL KILL_COLOR_DESC_BUFFER(char* buffer);
/* Host: builds the current colour table for a model line; returns its colour count (0 for a
 * model line outside the model line table, which leaves the current table as it was). */
VELK_API int16_t VELK_CALL IINITCOLORTABLE(int16_t model_line);
/* Host: colour INDEX of a model line (rebuilding the current table when it belongs to another
 * model line): NAME (256 bytes) gets its name, RED, GREEN and BLUE (70 each) its entries. A
 * colour that does not exist gives the empty name and 70 zeros in each array. */
VELK_API void VELK_CALL VGETCOLORINFO(int16_t model_line, int16_t index, char* name, int16_t* red,
                                      int16_t* green, int16_t* blue);

/* ---- Categories ------------------------------------------------------------------------ */

/* One category of a category table (SPEC_CAT.DBF, FEAT_CAT.DBF): fields TYPE and TEXT. */
typedef struct CATEGORIES {
  char szType[5];  /* TYPE, trailing blanks removed (at most 4 characters) */
  char szText[31]; /* TEXT, trailing blanks removed (at most 30 characters) */
} CATEGORIES;

/* The categories of TABLE_NAME in record order, or null (an empty or missing table, no memory).
 * *COUNT receives the table's record count. Released with KILL_CATEGORIES. */
VELK_API CATEGORIES* VELK_CALL GET_CATEGORIES(const char* table_name, int16_t* count);
/* Releases LIST (may be null). Returns null. */
VELK_API CATEGORIES* VELK_CALL KILL_CATEGORIES(CATEGORIES* list);

/* ---- Feature lists --------------------------------------------------------------------- */

/* One feature of a model's feature list. */
typedef struct FEATURE_ENTRY {
  char szCode[5];     /* FEATLINK.DBF CODE, trailing blanks removed */
  char szText[256];   /* FEATTEXT.DBF TEXT, trailing blanks removed */
  char szCatType[4];  /* the category's type code */
  char szCatText[31]; /* the category's text */
} FEATURE_ENTRY;

/* The features of a model grouped by FEAT_CAT.DBF category, or null; *COUNT receives the number
 * of filled entries (the list has room for one more). Released with KILL_FEATURES. */
VELK_API FEATURE_ENTRY* VELK_CALL VDBGETFEATURES(int16_t model_line, int16_t style, int16_t model,
                                                 int16_t* count);
/* Releases a feature list (may be null). Returns null. */
VELK_API FEATURE_ENTRY* VELK_CALL KILL_FEATURES(FEATURE_ENTRY* list);
/* Host: the features of style 0 of a model as two columns, LABELS (category headings and
 * feature labels) and TEXTS (feature texts), line by line (VELK_FEATURE_LABEL_RECORD_MAX and
 * VELK_FEATURE_TEXT_RECORD_MAX), at most two lines for each feature VDBGETFEATURES lists.
 * Returns the number of lines. */
VELK_API int16_t VELK_CALL IGETFEATURES(int16_t model_line, int16_t model, char* labels,
                                        char* texts);

/* ---- Extensions of this library: the outcome of the calls --------------------------------
 *
 * Not among the routines above: these two tell a host what the library's answers cannot, that
 * a failure lies behind an empty answer. They have no ordinal of their own. */

/* 1 while the table engine is in its error state: it reported a failure (a table missing,
 * damaged, or held by another program; a tag, field or record that does not exist) since the
 * last VDBINITVELKDB, and refuses every open until the next one, so every answer is empty.
 * 0 otherwise. */
VELK_API int16_t VELK_CALL GET_ENGINE_STATUS(void);

/* Hands over, and forgets, the messages the library reported since the last call (or since
 * it was loaded): one line each, ended by a line feed, oldest first, the whole zero-terminated.
 * Each line is a kind, a tab and the message:
 *
 *   engine<tab>REPORT            a failure report of the table engine, as it wrote it to
 *                                standard error ("D4OPEN MODEL.DBF: MODEL.DBF: in use by
 *                                another program")
 *   logged<tab>MESSAGE           a message appended to ERRORS.LOG
 *   unlogged<tab>WHY<tab>MESSAGE a message meant for ERRORS.LOG that could not be written
 *                                there; WHY says why ("ERRORS.LOG is a FIFO, not a regular
 *                                file", "ERRORS.LOG: No space left on device")
 *   dropped<tab>N messages did not fit
 *                                the library keeps 64 KiB of messages; later ones are counted
 *
 * Line ends inside a message become blanks. Returns the size the whole text needs, its
 * terminating zero included (1 when there is no message). When SIZE is at least that, the
 * text is copied into BUFFER and forgotten; otherwise BUFFER gets an empty text (when SIZE is
 * at least 1) and the messages stay for the next call. A null BUFFER only asks for the size:
 *
 *   int32_t size = GET_LIBRARY_MESSAGES(NULL, 0);
 *   char* text = malloc(size);
 *   if (text != NULL && GET_LIBRARY_MESSAGES(text, size) <= size) ... use text ...
 *
 * Nothing is allocated for the host, and nothing is handed over twice. */
VELK_API int32_t VELK_CALL GET_LIBRARY_MESSAGES(char* buffer, int32_t size);

#ifdef __cplusplus
}
#endif

#endif /* VELK600_H */

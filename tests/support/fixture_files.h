// The reference files the tests read: the sets committed under tests/fixtures/ (see its
// README.md for where each comes from), the large tables committed compressed beside them and
// unpacked in the build tree, and a large "deep" table written at test time.
#ifndef VELK_TESTS_SUPPORT_FIXTURE_FILES_H
#define VELK_TESTS_SUPPORT_FIXTURE_FILES_H

#include <filesystem>
#include <string_view>

namespace velk::testing {

// The committed fixture set NAME ("engine-made", "format-notes", "foxpro"). Tests copy what
// they open out of it, never change it in place.
std::filesystem::path fixture_dir(std::string_view name);

// The large tables of fixture set NAME, unpacked from its .tar.xz archive when the tests are
// built: "engine-made" holds deep.{dbf,cdx,fpt} with deep.facts.json and deep.records.csv,
// "format-notes" holds big.{dbf,cdx,fpt} and freelist/big.{dbf,cdx,fpt}. As with
// fixture_dir(), tests copy what they open out of it.
std::filesystem::path unpacked_fixture_dir(std::string_view name);

// A folder holding deep.dbf, deep.cdx and deep.fpt (not the engine-made table of that name),
// written by the catalogue writer on first use and kept for the life of the process:
//   fields CODE C(6), NAME C(30), GRP C(3), PRICE N(10,2), FLAG L, NOTE M;
//   tags CODE, NAME, GRPCODE (GRP+CODE), UNAME (UPPER(NAME)), PRICE, DNAME (NAME,
//   descending), FGRP (GRP);
//   kDeepRecords records: six-character codes, unique but for the shorter ones of every 61st
//   record, some in lower case; names repeated in three cases, blank, with a leading blank
//   and cut short; eleven groups (one blank); a blank PRICE on every 97th record; every tenth
//   record deleted and a memo on every seventh; record 777 holds PRICE 9999999.99, record
//   4242 PRICE -999999.
// Its trees have several levels.
inline constexpr unsigned kDeepRecords = 60000;
const std::filesystem::path& deep_table_dir();

}  // namespace velk::testing

#endif  // VELK_TESTS_SUPPORT_FIXTURE_FILES_H

# The large fixture tables are committed compressed (tests/fixtures/<set>/<name>.tar.xz) and
# unpacked into the build tree, where the tests and the benchmarks read them. Each archive is
# unpacked once, and again only when it changes or one of its files goes missing.
set(VELK_UNPACKED_FIXTURES "${PROJECT_BINARY_DIR}/fixtures")

# velk_unpack_fixtures(SET ARCHIVE FILES...): unpacks tests/fixtures/SET/ARCHIVE into
# VELK_UNPACKED_FIXTURES/SET. FILES are the paths the archive holds (relative to SET).
function(velk_unpack_fixtures set archive)
  set(from "${PROJECT_SOURCE_DIR}/tests/fixtures/${set}/${archive}")
  set(into "${VELK_UNPACKED_FIXTURES}/${set}")
  list(TRANSFORM ARGN PREPEND "${into}/" OUTPUT_VARIABLE unpacked)
  file(MAKE_DIRECTORY "${into}")
  # --touch: the files get the time of unpacking, so they are newer than the archive.
  add_custom_command(OUTPUT ${unpacked}
    COMMAND "${CMAKE_COMMAND}" -E tar xf "${from}" --touch
    WORKING_DIRECTORY "${into}"
    DEPENDS "${from}"
    COMMENT "Unpacking the fixture set ${set}/${archive}"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY VELK_UNPACKED_FIXTURE_FILES ${unpacked})
endfunction()

velk_unpack_fixtures(engine-made deep.tar.xz
  deep.cdx deep.dbf deep.fpt deep.facts.json deep.records.csv)
velk_unpack_fixtures(format-notes big.tar.xz
  big.cdx big.dbf big.fpt freelist/big.cdx freelist/big.dbf freelist/big.fpt)

get_property(velk_unpacked_fixture_files GLOBAL PROPERTY VELK_UNPACKED_FIXTURE_FILES)
add_custom_target(velk_fixtures ALL DEPENDS ${velk_unpacked_fixture_files})

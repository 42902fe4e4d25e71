// The layout every catalogue of this project uses: each table's fields in order and its tags.
// The fixture API of the tests, `velk-catalogue synth` and the sample catalogue all start
// from it.
#ifndef VELK_WRITER_CATALOGUE_LAYOUT_H
#define VELK_WRITER_CATALOGUE_LAYOUT_H

#include <cstddef>
#include <map>
#include <string>

#include "writer/table_def.h"

namespace velk::writer {

// Every table the library reads, by name without extension, with its usual fields and tags.
// MODELLIN and MODEL carry no positional fields here (see the two functions below).
const std::map<std::string, TableDef, std::less<>>& catalogue_tables();

// MODELLIN with one profile field C(45), PROF3, PROF4, ..., after HIBASEPRIC for each of
// LABELS profile labels beyond the first two (which are the two base prices).
TableDef model_line_table(std::size_t labels);

// MODEL with one specification field C(5), SPEC1, SPEC2, ..., after LEASE_ADJ3 for each of
// LABELS specification labels.
TableDef model_table(std::size_t labels);

// The number of colour shades each colour of COLORM holds (R00..R69, G00..G69, B00..B69).
inline constexpr int kColourShades = 70;

}  // namespace velk::writer

#endif  // VELK_WRITER_CATALOGUE_LAYOUT_H

// The reference catalogue of the reliability tests, fuzzers and soak: a small catalogue that
// reaches every path of a host session (three makes, a model line with styles and two without,
// packages with fixed and variable lists, an exclusive class, added options and adjustments,
// colours, features, specifications and the profile), written by the catalogue fixture.
#ifndef VELK_TESTS_RELIABILITY_REFERENCE_CATALOGUE_H
#define VELK_TESTS_RELIABILITY_REFERENCE_CATALOGUE_H

#include <filesystem>

#include "catalogue_fixture.h"

namespace velk::reliability {

// Adds the reference catalogue's records to CAT (which then needs build()).
void fill_reference_catalogue(testing::CatalogueFixture& cat);

// Adds the reference catalogue's records to CAT and builds it; returns CAT's folder.
const std::filesystem::path& build_reference_catalogue(testing::CatalogueFixture& cat);

}  // namespace velk::reliability

#endif  // VELK_TESTS_RELIABILITY_REFERENCE_CATALOGUE_H

// A test case on the library's static state: each case starts from a shut-down library with
// the full make list and no allocation failures planned, and shuts it down again at the end.
#ifndef VELK_TESTS_FRAME_LIBRARY_TEST_H
#define VELK_TESTS_FRAME_LIBRARY_TEST_H

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "frame/database.h"
#include "frame/memory.h"
#include "velk600.h"

namespace velk::testing {

class LibraryTest : public ::testing::Test {
 protected:
  LibraryTest() { reset(); }
  ~LibraryTest() override {
    reset();
    cwd_.reset();
  }

  // Writes the catalogue, makes its folder current and initialises the library in MODE.
  int16_t load(int16_t mode = 0) {
    cat.build();
    if (!cwd_) cwd_.emplace(cat.dir());
    return VDBINITVELKDB(mode);
  }

  static void reset() {
    frame::fail_nth_allocation(0);
    VDBDEINITVELKDB();
    frame::reset_database_for_testing();
  }

  CatalogueFixture cat;

 private:
  std::optional<ScopedCwd> cwd_;
};

// The records of a host text: the texts between the "|" marks (the text must end in "|").
inline std::vector<std::string> records_of(const std::string& text) {
  std::vector<std::string> records;
  std::size_t start = 0;
  for (std::size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
    records.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  EXPECT_EQ(start, text.size()) << "text does not end in |: " << text;
  return records;
}

// The texts of a string array of COUNT entries, which the call frees.
inline std::vector<std::string> take_texts(char** array, int16_t count) {
  std::vector<std::string> texts;
  if (array == nullptr) return texts;
  for (int16_t i = 0; i < count; ++i) texts.emplace_back(array[i] == nullptr ? "" : array[i]);
  EXPECT_EQ(array[count], nullptr) << "the closing slot is not null";
  KILL_CHAR_ARRAY(&array, count);
  return texts;
}

}  // namespace velk::testing

#endif  // VELK_TESTS_FRAME_LIBRARY_TEST_H

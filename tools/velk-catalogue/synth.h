// A synthetic catalogue of every table the library reads, the same for the same scale, with
// the shapes of a real one: scale 1 has about 10 model lines, 1,000 models and 50,000 package
// options; the counts grow in proportion to the scale.
#ifndef VELK_TOOLS_CATALOGUE_SYNTH_H
#define VELK_TOOLS_CATALOGUE_SYNTH_H

#include <filesystem>
#include <string>

namespace velk::catalogue_tool {

// The largest scale the codes have room for (model codes are 4 characters and unique).
inline constexpr int kMaxScale = 500;

// Writes the tables of a catalogue of SCALE (1 to kMaxScale) into FOLDER. False with *ERROR
// when a table cannot be written.
bool write_synthetic_catalogue(int scale, const std::filesystem::path& folder, std::string* error);

}  // namespace velk::catalogue_tool

#endif  // VELK_TOOLS_CATALOGUE_SYNTH_H

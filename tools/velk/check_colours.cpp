// velk check, the colours: the shades and colour codes of the model lines (COLORM) and the
// colour names (COLOR).
#include <set>

#include <fmt/core.h>

#include "check_core.h"

namespace velk::check {

// Only the keys of LINES, the model line codes, are used here. They are compared with upper-cased
// codes from COLORM, so they must be in upper case.
void check_colours(Catalogue& catalogue, const std::map<std::string, bool>& lines) {
  if (!catalogue.usable("COLORM")) return;
  const Loaded& table = catalogue.at("COLORM");
  // Without a usable COLOR table the set of names is empty, and NAMED keeps every record from
  // being reported as an unknown colour.
  const bool named = catalogue.usable("COLOR");
  const std::set<std::string> names =
      named ? catalogue.at("COLOR").value_set("CLR_CODE") : std::set<std::string>{};
  for (int i = 0; i < writer::kColourShades; ++i) {
    for (const char* channel : {"R", "G", "B"}) {
      // The shade number has two digits: shade 3 is looked up as R03, G03 and B03.
      const std::string field = fmt::format("{}{:02}", channel, i);
      if (table.field(field) < 0) catalogue.add("COLORM", 0, field, "the field is missing");
    }
  }
  std::set<std::string> coloured;
  for (uint32_t n = 1; n <= table.records(); ++n) {
    const std::string line = upper(table.value(n, "MLL_CODE"));
    const std::string colour = table.value(n, "CLR_CODE");
    coloured.insert(line);
    // Skipped when MODELLIN is not usable, as LINES then cannot tell which codes are wrong.
    if (catalogue.usable("MODELLIN") && lines.count(line) == 0) {
      catalogue.add("COLORM", n, "MLL_CODE",
                    fmt::format("model line code \"{}\" is not in MODELLIN.DBF", line));
    }
    if (named && names.count(colour) == 0) {
      catalogue.add("COLORM", n, "CLR_CODE",
                    fmt::format("colour code \"{}\" is not in COLOR.DBF: the model line gets no "
                                "colours",
                                colour));
    }
  }
  // The reverse check: lines that no COLORM record mentions.
  for (const auto& entry : lines) {
    if (coloured.count(entry.first) == 0) {
      catalogue.add("COLORM", 0, "MLL_CODE",
                    fmt::format("model line \"{}\" has no colours", entry.first));
    }
  }
}

}  // namespace velk::check

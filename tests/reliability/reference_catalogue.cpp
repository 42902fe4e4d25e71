// The reference catalogue.
#include "reference_catalogue.h"

#include <string>
#include <vector>

namespace velk::reliability {

namespace {

// A COLORM record: model line, colour code, then 70 red, 70 green and 70 blue shades.
std::vector<std::string> shades(const std::string& line, const std::string& colour, int base) {
  // A finished row holds 212 values: the line, the colour and three runs of 70.
  std::vector<std::string> row = {line, colour};
  for (int channel = 0; channel < 3; ++channel) {
    // Channels start 40 apart and rise by one per shade. Base 10 gives red 10 to 79, green 50 to
    // 119 and blue 90 to 159. The modulo keeps larger bases within 0 to 255; the highest base used
    // below, 90, peaks at 239 and does not wrap.
    for (int e = 0; e < 70; ++e) row.push_back(std::to_string((base + channel * 40 + e) % 256));
  }
  return row;
}

// The packages of model CODE: 1SA with a fixed list and a variable list holding an exclusive
// class, an option with an added option and an adjustment; 1SB with a fixed list only.
void packages(testing::CatalogueFixture& cat, const std::string& code) {
  cat.row("OPTIONP", {code, "1SA", "Base", "1250.00", "150.00"});
  cat.row("OPTIONP", {code, "1SB", "Prem", "2400.00", "400.00"});
  // X rows form the fixed list and O rows the variable one. The same option can differ by package:
  // NV01 is O in 1SA but X in 1SB.
  cat.row("POPTION", {code, "1SA", "AC01", "900.00", "X"});
  cat.row("POPTION", {code, "1SA", "RD01", "250.00", "X"});
  cat.row("POPTION", {code, "1SA", "SR01", "700.00", "O"});
  cat.row("POPTION", {code, "1SA", "SR02", "950.00", "O"});
  cat.row("POPTION", {code, "1SA", "NV01", "1100.00", "O"});
  cat.row("POPTION", {code, "1SA", "WH01", "480.25", "O"});
  cat.row("POPTION", {code, "1SB", "AC01", "900.00", "X"});
  cat.row("POPTION", {code, "1SB", "NV01", "1100.00", "X"});
  cat.row("POPTION", {code, "1SB", "SR02", "950.00", "O"});
  // NV02 and NV03 have no POPTION row, so NV01 is their only link to the package.
  cat.row("COPTION", {code, "1SA", "NV01", "NV02", "300.00"});
  cat.row("COPTION", {code, "1SA", "NV01", "NV03", "125.50"});
  // Both adjustments are negative and belong to 1SA alone: 200.00 off for SR02 with NV01, and
  // 50.00 off for NV01 with its added option NV02.
  cat.row("OPTIONCC", {code, "1SA", "SR02", "NV01", "-200.00"});
  cat.row("OPTIONCC", {code, "1SA", "NV01", "NV02", "-50.00"});
}

}  // namespace

// Records are appended, so a second call on the same fixture would double them. CONFIG is left
// alone and keeps the fixture's default of all three makes on.
void fill_reference_catalogue(testing::CatalogueFixture& cat) {
  // The number of labels decides which positional fields MODELLIN gets when the fixture builds, so
  // adding or dropping one means changing the MODELLIN rows too.
  cat.row("MODLILAB", {"001", "Base price from"});
  cat.row("MODLILAB", {"002", "Base price to:"});
  cat.row("MODLILAB", {"003", "Seating"});
  // MAKE, MODLINECOD, MODLINENAM, STYLEFLAG, LOBASEPRIC, HIBASEPRIC, PROF3, DESTCHRG, CARCLIP
  cat.row("MODELLIN",
          {"VELK", "AR1", "Arden", "F", "18990.00", "24500.00", "5 seats", "450.00", "ARDEN"});
  cat.row("MODELLIN", {"SORANTE", "BX2", "Bexley", "T", "21990.00", "31990.00", "4 or 5 seats",
                       "525.00", "BEXLEY"});
  // The price range of a line spans its models' MSRPs. Corby has one model, so both ends are
  // 32500.00.
  cat.row("MODELLIN",
          {"BALDIVO", "CZ3", "Corby", "F", "32500.00", "32500.00", "7 seats", "695.50", "CORBY"});
  // Only BX2 has the style flag T, and its MODEL rows carry these two codes; the other lines leave
  // STY_CODE empty.
  cat.row("STYLE", {"BX2", "2DR", "2-door coupe"});
  cat.row("STYLE", {"BX2", "4DR", "4-door sedan"});

  // These three labels size the positional fields of MODEL in the same way, matching SPEC1 to
  // SPEC3 in the rows below.
  cat.row("MODELLAB", {"001", "Engine"});
  cat.row("MODELLAB", {"002", "Transmission:"});
  cat.row("MODELLAB", {"003", "Seats"});
  // MLL_CODE, STY_CODE, MOD_CODE, MODEL_NAME, MSRP, LEASE_ADJ1..3, SPEC1..3
  const std::vector<std::vector<std::string>> models = {
      {"AR1", "", "M001", "Arden L", "18990.00", "0.50", "0.75", "1.00", "E1", "T1", "S5"},
      {"AR1", "", "M002", "Arden GL", "24500.00", "0.55", "0.80", "1.05", "E2", "T2", "S5"},
      {"BX2", "2DR", "M101", "Bexley Coupe", "21990.00", "0.40", "0.60", "0.90", "E2", "T1", "S4"},
      {"BX2", "2DR", "M102", "Bexley Coupe GT", "26990.00", "0.45", "0.65", "0.95", "E3", "T2",
       "ppp"},
      {"BX2", "4DR", "M103", "Bexley Sedan", "31990.00", "0.50", "0.70", "1.00", "E2", "T2", "S5"},
      {"CZ3", "", "M201", "Corby Seven", "32500.00", "0.60", "0.85", "1.10", "E3", "T2", "S7"},
  };
  for (const auto& model : models) {
    cat.row("MODEL", model);
    packages(cat, model[2]);
    cat.row("FEATLINK", {model[2], "F001"});
    cat.row("FEATLINK", {model[2], "F002"});
    // M001 alone links to F003, so its feature list differs from that of every other model.
    cat.row("FEATLINK", {model[2], model[2] == "M001" ? "F003" : "F004"});
  }
  // Each specification code in the models has a row here, except the ppp of M102.
  cat.row("SPEC", {"E1", "A", "1.6 litre, four cylinders"});
  cat.row("SPEC", {"E2", "A", "2.0 litre, four cylinders"});
  cat.row("SPEC", {"E3", "A", "3.0 litre, six cylinders"});
  cat.row("SPEC", {"T1", "A", "Five-speed manual"});
  cat.row("SPEC", {"T2", "A", "Six-speed automatic"});
  cat.row("SPEC", {"S4", "B", "Four"});
  cat.row("SPEC", {"S5", "B", "Five"});
  cat.row("SPEC", {"S7", "B", "Seven"});
  cat.row("SPEC_CAT", {"A", "Mechanical"});
  cat.row("SPEC_CAT", {"B", "Comfort"});

  cat.row("OPTION", {"AC01", " ", "Air conditioning"});
  cat.row("OPTION", {"RD01", " ", "Radio with four speakers"});
  // SR01 and SR02 share class A and are both O options of 1SA, which makes them its exclusive
  // class.
  cat.row("OPTION", {"SR01", "A", "Sunroof, manual"});
  cat.row("OPTION", {"SR02", "A", "Sunroof, power tilt and slide"});
  // This description contains a line break, unlike the other options.
  cat.row("OPTION", {"NV01", "O", "Navigation system\nwith traffic information"});
  cat.row("OPTION", {"NV02", " ", "Navigation map updates, three years"});
  cat.row("OPTION", {"NV03", " ", "Head-up display"});
  cat.row("OPTION", {"WH01", "o", "Alloy wheels, 17 inch"});

  // Shades belong to a line and colour together: RED1 starts at 10 for AR1 and at 12 for BX2,
  // while COLOR names it once for both.
  cat.row("COLORM", shades("AR1", "RED1", 10));
  cat.row("COLORM", shades("AR1", "SLV2", 90));
  cat.row("COLORM", shades("BX2", "BLU3", 30));
  cat.row("COLORM", shades("BX2", "RED1", 12));
  cat.row("COLORM", shades("CZ3", "GRN4", 60));
  cat.row("COLOR", {"RED1", "Deep Red"});
  cat.row("COLOR", {"SLV2", "Silver Mist"});
  cat.row("COLOR", {"BLU3", "Ocean Blue"});
  cat.row("COLOR", {"GRN4", "Forest Green"});

  cat.row("FEAT_CAT", {"EXT", "Exterior"});
  cat.row("FEAT_CAT", {"INT", "Interior"});
  // The texts come in three shapes: a heading before the dash, no dash at all (F003), and a dash
  // with nothing before it (F004).
  cat.row("FEATTEXT", {"F001", "EXT", "Mirrors - Dual power"});
  cat.row("FEATTEXT", {"F002", "INT", "Seats - Cloth bucket"});
  cat.row("FEATTEXT", {"F003", "EXT", "Tinted glass"});
  cat.row("FEATTEXT", {"F004", "INT", "- Leather steering wheel"});
}

const std::filesystem::path& build_reference_catalogue(testing::CatalogueFixture& cat) {
  fill_reference_catalogue(cat);
  // The reference points into the fixture, whose destructor deletes the folder, so it must not
  // outlive cat.
  return cat.build();
}

}  // namespace velk::reliability

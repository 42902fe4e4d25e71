// A small catalogue for the option tests: one model line AR1 without styles and the models the
// test adds, opened with the full initialisation in the fixture's folder.
#ifndef VELK_TESTS_OPTIONS_OPTION_CATALOGUE_H
#define VELK_TESTS_OPTIONS_OPTION_CATALOGUE_H

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "options/option_data.h"
#include "velk600.h"

namespace velk::testing {

class OptionCatalogueTest : public ::testing::Test {
 protected:
  // Each test starts as the library does: nothing loaded, no last request, values 0.
  OptionCatalogueTest() {
    KILL_GLOB_OPT_DATA();
    options::loaded_option_data() = options::LoadedOptionData{};
    cat.row("MODELLIN", {"VELK", "AR1", "Arden", "F", "10000.00", "30000.00", "450.00", "ARDEN"});
  }
  ~OptionCatalogueTest() override {
    if (cwd_ != nullptr) VDBDEINITVELKDB();
  }

  // A model of AR1 (model numbers follow the MODEL tag order of the codes).
  void model(const std::string& code, const std::string& msrp = "20000.00",
             const std::string& adj1 = "50", const std::string& adj2 = "55",
             const std::string& adj3 = "60") {
    cat.row("MODEL", {"AR1", "", code, "Model " + code, msrp, adj1, adj2, adj3});
  }
  void package(const std::string& model, const std::string& code, const std::string& name,
               const std::string& price = "1000.00", const std::string& savings = "100.00") {
    cat.row("OPTIONP", {model, code, name, price, savings});
  }
  void option(const std::string& code, const std::string& option_class, const std::string& text) {
    cat.row("OPTION", {code, option_class, text});
  }
  void package_option(const std::string& model, const std::string& pkg, const std::string& code,
                      const std::string& price, const std::string& autoselect) {
    cat.row("POPTION", {model, pkg, code, price, autoselect});
  }
  void added_option(const std::string& model, const std::string& pkg, const std::string& parent,
                    const std::string& code, const std::string& price) {
    cat.row("COPTION", {model, pkg, parent, code, price});
  }
  void adjustment(const std::string& model, const std::string& pkg, const std::string& code,
                  const std::string& target, const std::string& amount) {
    cat.row("OPTIONCC", {model, pkg, code, target, amount});
  }

  // Writes the tables and runs the full initialisation in their folder.
  void open() {
    cat.build();
    cwd_ = std::make_unique<ScopedCwd>(cat.dir());
    ASSERT_EQ(VDBINITVELKDB(0), 0);
  }

  // The messages appended to ERRORS.LOG so far, in order.
  std::vector<std::string> logged() const {
    std::vector<std::string> messages;
    std::ifstream log(cat.dir() / "ERRORS.LOG");
    std::string line;
    while (std::getline(log, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("***\t", 0) == 0) messages.push_back(line.substr(4));
    }
    return messages;
  }

  CatalogueFixture cat;

 private:
  std::unique_ptr<ScopedCwd> cwd_;
};

// The texts of a string array of COUNT entries.
inline std::vector<std::string> texts(char** list, int count) {
  std::vector<std::string> out;
  for (int i = 0; list != nullptr && i < count; ++i) out.emplace_back(list[i]);
  return out;
}

}  // namespace velk::testing

#endif  // VELK_TESTS_OPTIONS_OPTION_CATALOGUE_H

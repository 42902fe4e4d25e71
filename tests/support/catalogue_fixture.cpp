// The catalogue fixture: every catalogue table, written by the catalogue writer from the
// records a test states.
#include "catalogue_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <system_error>

#include "writer/catalogue_layout.h"
#include "writer/table_writer.h"

namespace velk::testing {

namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The name is dropped here because the layout map's key carries it; to_def puts it back.
TableLayout to_layout(const writer::TableDef& def) {
  return {def.fields, def.tags};
}

writer::TableDef to_def(const std::string& name, const TableLayout& layout) {
  return {name, layout.columns, layout.tags};
}

// Removes the DBF, CDX and FPT of TABLE from DIR, whatever the case of their names.
void remove_table_files(const std::filesystem::path& dir, const std::string& table) {
  // Only a failed removal is ignored; a folder that cannot be opened still throws.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string stem = upper(entry.path().stem().string());
    const std::string extension = upper(entry.path().extension().string());
    // The file name is upper-cased but table is compared as given, so it must already be in upper
    // case.
    if (stem == table && (extension == ".DBF" || extension == ".CDX" || extension == ".FPT")) {
      std::filesystem::remove(entry.path(), ignored);
    }
  }
}

std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velk-cat-XXXXXX").string();
  // mkdtemp creates the folder and overwrites the X characters in place, so pattern then holds the
  // real path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace

const std::map<std::string, TableLayout, std::less<>>& catalogue_layouts() {
  static const std::map<std::string, TableLayout, std::less<>> layouts = [] {
    std::map<std::string, TableLayout, std::less<>> result;
    for (const auto& [name, def] : writer::catalogue_tables()) result.emplace(name, to_layout(def));
    return result;
  }();
  return layouts;
}

CatalogueFixture::CatalogueFixture() : dir_(make_temp_dir()) {
  // Each fixture copies the shared layouts, so a test's changes to columns or tags stay its own.
  for (const auto& [name, layout] : catalogue_layouts()) tables_[name].layout = layout;
  makes(true, true, true);
}

CatalogueFixture::~CatalogueFixture() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing, since an exception leaving a
  // destructor would end the process.
  std::filesystem::remove_all(dir_, ignored);
}

CatalogueFixture::TableState& CatalogueFixture::state(std::string_view table) {
  // An unknown name creates an empty entry here; unless it is given columns or omitted, build()
  // throws for it.
  return tables_[upper(table)];
}

CatalogueFixture& CatalogueFixture::row(std::string_view table, std::vector<std::string> values,
                                        bool deleted) {
  TableState& target = state(table);
  // The first CONFIG row replaces the default record and later ones append. After makes(true,
  // false, true) the flag is already off, so a row is added behind that record.
  if (upper(table) == "CONFIG" && config_default_) {
    target.rows.clear();
    config_default_ = false;
  }
  target.rows.push_back({std::move(values), deleted});
  return *this;
}

CatalogueFixture& CatalogueFixture::rows(std::string_view table, std::vector<Row> rows) {
  // Without this, a later row() on CONFIG would discard the rows set here.
  if (upper(table) == "CONFIG") config_default_ = false;
  state(table).rows = std::move(rows);
  return *this;
}

CatalogueFixture& CatalogueFixture::columns(std::string_view table, std::vector<Column> columns) {
  TableState& target = state(table);
  target.layout.columns = std::move(columns);
  // Stops definition() from replacing these columns with ones derived from the label tables.
  target.columns_set = true;
  return *this;
}

CatalogueFixture& CatalogueFixture::tags(std::string_view table, std::vector<TagDef> tags) {
  state(table).layout.tags = std::move(tags);
  return *this;
}

CatalogueFixture& CatalogueFixture::widen(std::string_view table, std::string_view field,
                                          int width) {
  // The width is only noted here and applied by definition(), so the order relative to columns()
  // does not matter and an unknown field shows up only in build().
  state(table).widths[upper(field)] = width;
  return *this;
}

CatalogueFixture& CatalogueFixture::makes(bool velk, bool sorante, bool baldivo) {
  auto flag = [](bool on) { return std::string(on ? "T" : "F"); };
  state("CONFIG").rows = {{{flag(velk), flag(sorante), flag(baldivo)}, false}};
  config_default_ = velk && sorante && baldivo;
  return *this;
}

CatalogueFixture& CatalogueFixture::no_config_record() {
  // The table is still written, with no records; omit() leaves no file at all.
  state("CONFIG").rows.clear();
  config_default_ = false;
  return *this;
}

CatalogueFixture& CatalogueFixture::omit(std::string_view table) {
  // Rows already added are kept but not written, and an omitted label table counts as having no
  // labels. Only table() turns this off again.
  state(table).omitted = true;
  return *this;
}

CatalogueFixture& CatalogueFixture::table(std::string_view name, TableLayout layout,
                                          std::vector<Row> rows) {
  TableState& target = state(name);
  target.layout = std::move(layout);
  target.rows = std::move(rows);
  target.columns_set = true;
  target.omitted = false;
  return *this;
}

writer::TableDef CatalogueFixture::definition(const std::string& name,
                                              const TableState& table) const {
  writer::TableDef def = to_def(name, table.layout);
  // The positional fields follow the label tables, unless the test laid the table out itself.
  auto labels = [this](const char* label_table) {
    const auto found = tables_.find(label_table);
    // Deleted rows count as labels too. The three MODLILAB rows of the reference catalogue give
    // model_line_table(3).
    return found == tables_.end() || found->second.omitted ? std::size_t{0}
                                                           : found->second.rows.size();
  };
  if (!table.columns_set && (name == "MODELLIN" || name == "MODEL")) {
    const writer::TableDef positional = name == "MODELLIN"
                                            ? writer::model_line_table(labels("MODLILAB"))
                                            : writer::model_table(labels("MODELLAB"));
    // Keep the test's own changes to the usual fields; add the positional ones in place.
    std::vector<writer::FieldDef> fields;
    for (const auto& field : positional.fields) {
      const auto same = std::find_if(def.fields.begin(), def.fields.end(),
                                     [&](const auto& f) { return f.name == field.name; });
      // The positional definition decides which fields exist and their order; a field of the same
      // name in def supplies the details, and def fields it lacks drop out.
      fields.push_back(same != def.fields.end() ? *same : field);
    }
    def.fields = std::move(fields);
  }
  // Widths come last so that they also reach the positional fields just added.
  for (const auto& [field, width] : table.widths) {
    const auto target = std::find_if(def.fields.begin(), def.fields.end(),
                                     [&](const auto& f) { return upper(f.name) == field; });
    if (target == def.fields.end()) {
      throw std::runtime_error(name + ": widen(): no field " + field);
    }
    target->width = width;
  }
  return def;
}

const std::filesystem::path& CatalogueFixture::build() {
  for (const auto& [name, table] : tables_) {
    // Old files go first, even for an omitted table, so a repeated build() leaves nothing stale.
    // The truncation test rebuilds over a cut file this way.
    remove_table_files(dir_, name);
    if (table.omitted) continue;
    if (table.layout.columns.empty()) throw std::runtime_error(name + ": the table has no fields");
    writer::TableWriter out;
    writer::Status status = writer::TableWriter::Make(definition(name, table), &out);
    // A fixed date keeps the written tables from varying with the day of the run.
    out.set_update_date({2026, 1, 1});
    for (const Row& row : table.rows) {
      // A failure in Make, Add or Write skips the remaining steps and ends in the one throw below;
      // tables earlier in the map are already on disk by then.
      if (!status.ok()) break;
      status = out.Add(std::span<const std::string>(row.values), row.deleted);
    }
    if (status.ok()) status = out.Write(dir_);
    if (!status.ok()) throw std::runtime_error(status.message());
  }
  return dir_;
}

}  // namespace velk::testing

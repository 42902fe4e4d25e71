// libFuzzer target: a whole table through the operations. The input holds a table, its index
// and its memo file (u16 LE length of the .DBF, u16 LE length of the .CDX, then the three files
// back to back); the target opens it as T.DBF from memory and reads it in every order, seeking
// and skipping both ways. Run it with -close_fd_mask=2: the engine reports every failure on
// standard error.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/file.h"
#include "engine/open_table.h"
#include "engine/operations.h"
#include "engine/text.h"

using namespace velk::engine;

namespace {

class InputFiles final : public FileSystem {
 public:
  std::string dbf, cdx, fpt;
  Result<std::unique_ptr<File>> open(const std::filesystem::path& path,
                                     const FileOptions&) override {
    std::string name = path.filename().string();
    const std::string* data = equal_ignoring_case(name, "T.DBF")   ? &dbf
                              : equal_ignoring_case(name, "T.CDX") ? &cdx
                              : equal_ignoring_case(name, "T.FPT") ? &fpt
                                                                   : nullptr;
    if (data == nullptr) return Status::NotFound("no such file");
    return std::unique_ptr<File>(std::make_unique<MemoryFile>(path, *data));
  }
};

void read_current(OpenTable* table) {
  for (int16_t i = 1; i <= static_cast<int16_t>(table->fields.size()) && i <= 16; ++i) {
    OpenField* field = D4FIELD_J(table, i);
    F4STR(field);
    F4MEMO_STR(field);
    F4INT(field);
    double d = 0;
    F4DOUBLE2(field, &d);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static InputFiles files;
  static Context context;
  size_t dbf = load_le16(data);
  size_t cdx = load_le16(data + 2);
  std::string rest(reinterpret_cast<const char*>(data + 4), size - 4);
  files.dbf = rest.substr(0, dbf);
  files.cdx = rest.substr(std::min(rest.size(), dbf), cdx);
  files.fpt = rest.substr(std::min(rest.size(), dbf + cdx));
  set_file_system(&files);
  D4INIT(&context);
  context.exclusive_open = 1;
  OpenTable* table = D4OPEN(&context, "T");
  if (table != nullptr) {
    std::vector<OpenTag*> orders = {nullptr};
    for (auto& tag : table->tags) orders.push_back(tag.get());
    for (OpenTag* order : orders) {
      D4TAG_SELECT(table, order);
      int steps = 0;
      for (D4TOP(table); !D4EOF(table) && steps < 5000; D4SKIP(table, 1), ++steps) {
        read_current(table);
      }
      D4SKIP(table, -3);
      read_current(table);
      if (order != nullptr) {
        T4TOP(order);
        for (const char* text : {"", " ", "A", "5", "20200101", "~~~"}) {
          D4SEEK(table, text);
          D4SKIP(table, 1);
          read_current(table);
        }
      }
      D4GO(table, 2);
      D4SKIP(table, 1);
      read_current(table);
    }
    D4RECCOUNT(table);
  }
  D4CLOSE_ALL(&context);
  set_file_system(nullptr);
  return 0;
}

// The host session.
#include "host_session.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "colours/colour_table.h"
#include "frame/database.h"
#include "frame/memory.h"
#include "options/option_data.h"
#include "velk600.h"

namespace velk::reliability {

namespace {

// The host's buffers, made once per process: zero-filling 32 MB per session would cost more
// than the session itself.
struct HostBuffers {
  // The size matters because the library calls take only a pointer, never a length. A session must
  // therefore not meet an answer longer than kHostBufferSize.
  std::vector<char> first = std::vector<char>(kHostBufferSize);
  std::vector<char> second = std::vector<char>(kHostBufferSize);
};

// Every visit shares this one pair of buffers, and the next call may overwrite them. An answer
// therefore has to go into the transcript before another library call is made. Sessions must not
// run at the same time.
HostBuffers& buffers() {
  static HostBuffers host;
  return host;
}

// Appends to a transcript, one line per answer.
class Transcript {
 public:
  // The library call sits in the argument list of count, so it has already run and filled its
  // buffers when the following text or number calls read them. The huge count tests search for
  // this exact form, such as "IGETSPECS(0,0) -> 0 [] []".
  void count(const char* call, long a, long b, int16_t result) {
    line(call, a, b);
    text_ += " -> " + std::to_string(result);
  }
  void text(const char* buffer) {
    text_ += " [";
    text_ += buffer;
    text_ += ']';
  }
  // Seventeen significant digits tell any two different finite doubles apart, so a change in the
  // last bit of a price shows up when transcripts are compared.
  void number(double value) {
    char printed[40];
    std::snprintf(printed, sizeof printed, " %.17g", value);
    text_ += printed;
  }
  // The line break goes in front, so whatever text and number append next stays on the line of its
  // call.
  void line(const char* call, long a, long b) {
    text_ += '\n';
    text_ += call;
    text_ += '(' + std::to_string(a) + ',' + std::to_string(b) + ')';
  }
  // Moves the text out, so it is the last call on a transcript.
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// A negative count becomes 0 and a large one stops at the limit: -1 gives 0, and 20 with a limit
// of 16 gives 16. The limit itself must not be negative, as std::clamp needs ordered bounds.
int16_t limited(int16_t count, int limit) {
  return static_cast<int16_t>(std::clamp<int>(count, 0, limit));
}

// The option menu of package P: the list, picks of items 0, 1, ..., one past the last item and
// then 0, 1, ... again (deselecting), the maps, the totals and the payments.
void visit_package(Transcript& out, int16_t p, const SessionLimits& limits) {
  HostBuffers& host = buffers();
  // Starting at -1 makes an output that the library leaves unwritten visible in the transcript.
  double price = -1.0;
  double savings = -1.0;
  out.count("IGETPEPITEMS", p, 0, IGETPEPITEMS(p, &price, &savings, host.first.data()));
  out.text(host.first.data());
  out.number(price);
  out.number(savings);
  VGETPEPPRICE(p, &price, &savings);
  out.line("VGETPEPPRICE", p, 0);
  out.number(price);
  out.number(savings);

  const int16_t entries = IGETOPTIONS(p, host.first.data());
  out.count("IGETOPTIONS", p, 0, entries);
  out.text(host.first.data());
  for (int pick = 0; pick < limits.picks; ++pick) {
    // With 3 entries and 10 picks the items are 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, where 3 is the one
    // past the end. The added 1 also keeps the divisor from being zero when the menu is empty.
    const auto item = static_cast<int16_t>(pick % (std::max<int>(entries, 0) + 1));
    out.count("IHANDLEOPTIONSMENU", p, item, IHANDLEOPTIONSMENU(p, item));
  }
  // VGETOPTIONSMAPS is given no length, so both maps need a slot for each entry IGETOPTIONS
  // counted.
  std::vector<int16_t> selectable(static_cast<std::size_t>(std::max<int16_t>(entries, 0)), -1);
  std::vector<int16_t> selected(selectable.size(), -1);
  VGETOPTIONSMAPS(p, selectable.data(), selected.data());
  out.line("VGETOPTIONSMAPS", p, 0);
  for (std::size_t i = 0; i < selectable.size(); ++i) {
    // Folds both flags into one number: selectable 1 and selected 0 give 10, and a pair left at -1
    // gives -11.
    out.number(selectable[i] * 10 + selected[i]);
  }
  // The 1 is only a label that sets this second listing, made after the picks, apart from the
  // first; the call itself takes just the package.
  out.count("IGETOPTIONS", p, 1, IGETOPTIONS(p, host.first.data()));
  out.text(host.first.data());
  out.line("GET_OPTIONS_TOTAL", p, 0);
  out.number(GET_OPTIONS_TOTAL(p));

  // The finance call fills six of these and the lease call all seven, reusing the same array, so
  // the finance figures are written out first.
  double figures[7] = {};
  out.count("SET_FINANCE_VALS", p, 60,
            SET_FINANCE_VALS(p, 1000.0, 500.0, 75.0, 20.0, 0.0, 0.0, 0.0, 12.5, 6.0, 7.9, 60.0,
                             &figures[0], &figures[1], &figures[2], &figures[3], &figures[4],
                             &figures[5]));
  for (int i = 0; i < 6; ++i) out.number(figures[i]);
  out.count(
      "SET_LEASE_VALS", p, 36,
      SET_LEASE_VALS(p, 1000.0, 500.0, 75.0, 20.0, 0.0, 0.0, 0.0, 12.5, 6.0, 36.0, &figures[0],
                     &figures[1], &figures[2], &figures[3], &figures[4], &figures[5], &figures[6]));
  for (double figure : figures) out.number(figure);
}

// Specifications, features, packages and the PEP map of model K of model line L.
void visit_model(Transcript& out, int16_t l, int16_t k, const SessionLimits& limits) {
  HostBuffers& host = buffers();
  out.count("IGETSPECS", l, k, IGETSPECS(l, k, host.first.data(), host.second.data()));
  out.text(host.first.data());
  out.text(host.second.data());
  out.count("IGETFEATURES", l, k, IGETFEATURES(l, k, host.first.data(), host.second.data()));
  out.text(host.first.data());
  out.text(host.second.data());
  // The package calls take no model line or model, so IGETPEPS has to come first to make this
  // model the current one.
  const int16_t packages = IGETPEPS(l, k, host.first.data());
  out.count("IGETPEPS", l, k, packages);
  out.text(host.first.data());
  for (int16_t p = 0; p < limited(packages, limits.packages); ++p) visit_package(out, p, limits);
  // One package number past the end and one negative: both must answer with nothing.
  visit_package(out, packages, SessionLimits{0, 0, 0, 0, 2});
  // Only the picks limit counts here. With no entries, both picks are item 0.
  visit_package(out, -1, SessionLimits{0, 0, 0, 0, 2});
  out.count("IGETPEPMAP", l, k, IGETPEPMAP(l, k, host.first.data(), host.second.data()));
  out.text(host.first.data());
  out.text(host.second.data());
  double figures[4] = {-1.0, -1.0, -1.0, -1.0};
  // Uses the model loaded above and whatever selection the picks left in package 0.
  VCOMPUTEMONTHLYPAYMENTS(GET_MSRP() + GET_OPTIONS_TOTAL(0), 2500.0, 6.0, &figures[0], 7.9, 48,
                          &figures[1], 36, &figures[2], &figures[3]);
  out.line("VCOMPUTEMONTHLYPAYMENTS", l, k);
  for (double figure : figures) out.number(figure);
}

// The colours of model line L.
void visit_colours(Transcript& out, int16_t l, const SessionLimits& limits) {
  const int16_t colours = IINITCOLORTABLE(l);
  out.count("IINITCOLORTABLE", l, 0, colours);
  char name[VELK_COLOR_NAME_SIZE];
  int16_t rgb[3][VELK_COLOR_ENTRIES];
  // The bound is inclusive, to ask for one colour past the last: 3 colours give 0 to 3. Even a
  // limit of 0 asks for colour 0.
  for (int16_t c = 0; c <= limited(colours, limits.colours); ++c) {
    VGETCOLORINFO(l, c, name, rgb[0], rgb[1], rgb[2]);
    out.line("VGETCOLORINFO", l, c);
    out.text(name);
    uint32_t sum = 0;
    for (const auto& channel : rgb) {
      // Multiplying by 31 makes the order of shades count: 1 then 2 gives 33, 2 then 1 gives 63.
      // The unsigned sum wraps harmlessly, and the cast turns a shade of -1 into 65535.
      for (int16_t shade : channel) sum = sum * 31 + static_cast<uint16_t>(shade);
    }
    out.number(sum);
  }
}

// What every session starts with: the model lines and the profile labels. Returns the number
// of model lines.
int16_t visit_model_lines(Transcript& out, const SessionLimits& limits) {
  HostBuffers& host = buffers();
  out.count("VDBGETVER", 0, 0, VDBGETVER());
  const int16_t lines = IGETMODELLINES(host.first.data());
  out.count("IGETMODELLINES", 0, 0, lines);
  out.text(host.first.data());
  out.count("IGETPROFILESTRINGS", 0, 0, IGETPROFILESTRINGS(host.first.data()));
  out.text(host.first.data());
  // Runs from -1 to one past the last line when the limit allows, so 3 lines give -1 to 3 and both
  // ends are tried.
  for (int16_t l = -1; l <= limited(lines, limits.model_lines); ++l) {
    double charge = -1.0;
    VGETDESTCHARGE(l, &charge);
    out.line("VGETDESTCHARGE", l, 0);
    out.number(charge);
    out.count("IGETPROFILEDATA", l, 0, IGETPROFILEDATA(l, host.first.data()));
    out.text(host.first.data());
  }
  // Returned without the limit applied, because run_host_session uses it as the number of a line
  // that does not exist.
  return lines;
}

}  // namespace

std::string run_host_session(const SessionLimits& limits) {
  HostBuffers& host = buffers();
  Transcript out;
  const int16_t lines = visit_model_lines(out, limits);
  for (int16_t l = 0; l < limited(lines, limits.model_lines); ++l) {
    const int16_t models = IGETMODELS(l, host.first.data());
    out.count("IGETMODELS", l, 0, models);
    out.text(host.first.data());
    for (int16_t k = 0; k < limited(models, limits.models); ++k) visit_model(out, l, k, limits);
    visit_colours(out, l, limits);
  }
  // Past the ends: a model line and a model that do not exist.
  out.count("IGETMODELS", lines, 0, IGETMODELS(lines, host.first.data()));
  out.text(host.first.data());
  // These limits allow one package and two picks, should the library list a package here at all.
  visit_model(out, lines, 0, SessionLimits{0, 0, 1, 0, 2});
  visit_model(out, 0, INT16_MAX, SessionLimits{0, 0, 1, 0, 2});
  visit_colours(out, lines, SessionLimits{0, 0, 0, 1, 0});
  return out.take();
}

std::string run_reduced_session(const SessionLimits& limits) {
  HostBuffers& host = buffers();
  Transcript out;
  const int16_t lines = visit_model_lines(out, limits);
  for (int16_t l = 0; l < limited(lines, limits.model_lines); ++l) {
    visit_colours(out, l, limits);
    out.count("IGETMODELS", l, 0, IGETMODELS(l, host.first.data()));
    out.text(host.first.data());
    // Model 0 is visited whatever IGETMODELS answered, so that the refusals are written down too.
    visit_model(out, l, 0, SessionLimits{0, 0, 1, 0, 2});
  }
  return out.take();
}

void reset_library_state() {
  static const char* const kMakeKeys[frame::kMakeCount] = {"VELK    ", "SORANTE ", "BALDIVO "};
  // Disarmed first, so that no allocation during the rest of the reset can be made to fail.
  frame::fail_nth_allocation(0);
  KILL_GLOB_OPT_DATA();
  options::loaded_option_data() = options::LoadedOptionData{};
  colours::reset_colour_state();
  std::copy(std::begin(kMakeKeys), std::end(kMakeKeys), frame::database().makes);
  // The label counts live in the shared database record and would otherwise carry over into the
  // next initialisation.
  frame::database().profile_label_count = 0;
  frame::database().specification_label_count = 0;
}

}  // namespace velk::reliability

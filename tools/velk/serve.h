// velk serve: the desk as a page in a browser. An HTTP server on a loopback address (another one
// only when asked for) that serves the page and a JSON API with one route per desk subcommand,
// giving what `velk --json` gives. Every library call runs on one worker thread, one request at
// a time; no selection is kept between requests (each request carries its picks).
#ifndef VELK_TOOLS_VELK_SERVE_H
#define VELK_TOOLS_VELK_SERVE_H

#include <filesystem>
#include <string>

#include "text_encoding.h"

namespace velk::serve {

struct Options {
  std::filesystem::path catalogue;  // the catalogue folder, fixed for the server's life
  std::filesystem::path library;    // libvelk600.so
  std::string bind = "127.0.0.1";   // the address to listen on
  int port = 8600;                  // 0: any free port (the one taken is printed)
  // The code page of tables whose header names none (null: CP1252).
  const text::CodePage* fallback = nullptr;
};

// Serves until SIGINT or SIGTERM; 0 after a clean stop, 1 when the catalogue or library cannot
// be loaded or the address cannot be listened on.
int run(const Options& options);

}  // namespace velk::serve

#endif  // VELK_TOOLS_VELK_SERVE_H

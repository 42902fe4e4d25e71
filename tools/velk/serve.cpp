#include "serve.h"

#include <pthread.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <variant>

#include <fmt/core.h>
#include <httplib.h>

#include "catalogue.h"
#include "serve_calls.h"
#include "web_assets.h"

namespace velk::serve {

namespace {

// The one thread that calls the library: it loads it, answers the queued calls in the order
// they came, and unloads it when the server stops.
class LibraryWorker {
 public:
  LibraryWorker(std::filesystem::path catalogue, std::filesystem::path library,
                const text::CodePage* fallback) {
    std::promise<std::optional<std::string>> loaded;
    loaded_ = loaded.get_future();
    thread_ = std::thread([this, catalogue = std::move(catalogue), library = std::move(library),
                           fallback, loaded = std::move(loaded)]() mutable {
      Session session(std::move(catalogue), std::move(library), fallback);
      std::optional<std::string> error = session.load();
      const bool ok = !error.has_value();
      loaded.set_value(std::move(error));
      if (ok) serve(session);
    });
  }

  ~LibraryWorker() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  LibraryWorker(const LibraryWorker&) = delete;
  LibraryWorker& operator=(const LibraryWorker&) = delete;

  // Waits for the load: its error text, or nothing when the library is ready.
  std::optional<std::string> loaded() { return loaded_.get(); }

  // Queues CALL and waits for its answer.
  Answer ask(Call call) {
    std::packaged_task<Answer(Session&)> job(
        [call = std::move(call)](Session& session) { return session.answer(call); });
    std::future<Answer> answer = job.get_future();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return answer.get();
  }

 private:
  void serve(Session& session) {
    for (;;) {
      std::packaged_task<Answer(Session&)> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job(session);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<Answer(Session&)>> jobs_;
  bool stopping_ = false;
  std::future<std::optional<std::string>> loaded_;
  std::thread thread_;  // last: it starts once everything above is made
};

// The request handlers run on the server's own threads; this many, so that browsers keeping
// connections open do not hold up other clients.
constexpr std::size_t kConnectionThreads = 32;

void send_json(httplib::Response& response, const Answer& answer) {
  response.status = answer.status;
  // Text the catalogue holds that is not UTF-8 is shown with replacement characters rather
  // than failing the answer.
  response.set_content(answer.body.dump(-1, ' ', false, Json::error_handler_t::replace),
                       "application/json");
}

void add_routes(httplib::Server& server, LibraryWorker& worker) {
  for (const Asset& asset : web_assets()) {
    server.Get(
        std::string(asset.path), [&asset](const httplib::Request&, httplib::Response& response) {
          response.set_content(asset.content.data(), asset.content.size(), std::string(asset.type));
        });
  }
  server.Get(R"(/api/([^/]*))",
             [&worker](const httplib::Request& request, httplib::Response& response) {
               std::variant<Call, Answer> call =
                   read_call(request.matches[1].str(), query_parameters(request.target));
               if (auto* answer = std::get_if<Answer>(&call)) {
                 send_json(response, *answer);
                 return;
               }
               send_json(response, worker.ask(std::get<Call>(std::move(call))));
             });
  // Whatever no route answered (an unknown path, a request that is not HTTP, a URL too long):
  // a short plain body, the status as the server chose it.
  server.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
    if (!response.body.empty()) return;
    if (request.path.rfind("/api/", 0) == 0 || request.path == "/api") {
      send_json(response,
                {response.status, error_body(fmt::format("no route {}", request.path), "route")});
      return;
    }
    response.set_content(fmt::format("velk serve: status {}\n", response.status), "text/plain");
  });
}

// The address to open, as a browser takes it.
std::string address_of(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return fmt::format("http://{}{}{}:{}/", v6 ? "[" : "", host, v6 ? "]" : "", port);
}

}  // namespace

int run(const Options& options) {
  std::error_code error;
  const std::filesystem::path catalogue = std::filesystem::absolute(options.catalogue, error);
  if (auto missing = desk::missing_table(catalogue)) {
    fmt::print(stderr, "velk serve: {}\n", *missing);
    return 1;
  }
  // SIGINT, SIGTERM and SIGHUP are taken by one thread that stops the server; every other thread,
  // started after this, has them blocked.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  LibraryWorker worker(catalogue, std::filesystem::absolute(options.library, error),
                       options.fallback);
  if (auto failure = worker.loaded()) {
    fmt::print(stderr, "velk serve: {}\n", *failure);
    return 1;
  }
  httplib::Server server;
  // The server owns and deletes the queue it is given.
  server.new_task_queue = [] { return new httplib::ThreadPool(kConnectionThreads); };
  // SO_REUSEADDR alone: the server's default adds SO_REUSEPORT, which would let a second
  // server take the same port and half of the first one's connections.
  server.set_socket_options([](socket_t sock) {
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server.set_keep_alive_timeout(2);
  server.set_read_timeout(5);
  constexpr std::uint64_t kLongestRequest = 64 * 1024;
  server.set_payload_max_length(kLongestRequest);
  // A body length that is no number, or more than a request may be, is refused before anything
  // else looks at the request (no route takes a body).
  server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
    if (!request.has_header("Content-Length")) return httplib::Server::HandlerResponse::Unhandled;
    const std::string text = request.get_header_value("Content-Length");
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        length > kLongestRequest) {
      response.status = 400;
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_default_headers(
      {{"X-Content-Type-Options", "nosniff"},
       {"Cache-Control", "no-store"},
       {"Content-Security-Policy",
        "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'"}});
  add_routes(server, worker);

  const int port = options.port == 0
                       ? server.bind_to_any_port(options.bind)
                       : (server.bind_to_port(options.bind, options.port) ? options.port : -1);
  if (port < 0) {
    fmt::print(stderr, "velk serve: cannot listen on {} port {}\n", options.bind, options.port);
    return 1;
  }
  std::atomic<bool> signalled = false;
  std::atomic<bool> ended = false;
  std::thread stopper([&server, &stop_signals, &signalled, &ended] {
    // Waits for a stop signal, looking every so often whether the server ended on its own.
    while (!ended) {
      const timespec wait = {0, 200'000'000};
      if (sigtimedwait(&stop_signals, nullptr, &wait) > 0) {
        signalled = true;
        server.stop();
        return;
      }
    }
  });
  fmt::print("velk serve: the desk is at {} (Ctrl-C stops it)\n", address_of(options.bind, port));
  std::fflush(stdout);
  const bool listened = server.listen_after_bind();
  ended = true;
  stopper.join();
  fmt::print("velk serve: stopped\n");
  std::fflush(stdout);
  return signalled || listened ? 0 : 1;
}

}  // namespace velk::serve

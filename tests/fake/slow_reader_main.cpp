// kv-slow-reader: a server on loopback that reads each request's body no
// faster than a set rate, as a busy server behind a front does, so that the
// front holds a client's upload back. It takes the upload of a reference
// file (POST /api/v2/reference_files, the file in the form part "xml") and
// answers with a reference file whose length is the bytes of the part it
// read; any other request gets 404. Serves HTTP/1.1 on 127.0.0.1 only,
// prints "listening on <base URL>" once ready, and runs until SIGINT or
// SIGTERM.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr std::string_view kUsage =
    "usage: kv-slow-reader --rate BYTES_PER_SECOND [--port N] [--host 127.0.0.1]\n"
    "Serves uploads of reference files on loopback, reading each request's body\n"
    "at most BYTES_PER_SECOND, until SIGINT or SIGTERM.\n";

// Reads no faster than the rate: after each piece, waits until the bytes
// read so far are due.
class Pace {
 public:
  explicit Pace(uint64_t rate) : rate_(rate), start_(std::chrono::steady_clock::now()) {}
  void Took(size_t bytes) {
    taken_ += bytes;
    const auto due = start_ + std::chrono::microseconds(taken_ * 1'000'000 / rate_);
    std::this_thread::sleep_until(due);
  }

 private:
  uint64_t rate_;
  std::chrono::steady_clock::time_point start_;
  uint64_t taken_ = 0;
};

bool ReadNumber(std::string_view text, uint64_t& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t rate = 0;
  uint64_t port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--rate" && has_value && ReadNumber(argv[i + 1], rate) && rate > 0) {
      ++i;
    } else if (arg == "--port" && has_value && ReadNumber(argv[i + 1], port) && port < 65536) {
      ++i;
    } else if (arg == "--host" && has_value && std::string_view(argv[i + 1]) == "127.0.0.1") {
      ++i;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (rate == 0) {
    std::cerr << kUsage;
    return 2;
  }

  // The stop signals are taken by sigwait below only; a client that hangs
  // up mid-answer does not end the server.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  httplib::Server server;
  std::atomic<int> uploads = 0;
  server.Post("/api/v2/reference_files", [&](const httplib::Request& req, httplib::Response& res,
                                             const httplib::ContentReader& read) {
    Pace pace(rate);
    uint64_t length = 0;
    std::string name;
    std::string part;
    const bool whole = read(
        [&](const httplib::MultipartFormData& header) {
          part = header.name;
          if (part == "xml") name = header.filename;
          return true;
        },
        [&](const char*, size_t n) {
          if (part == "xml") length += n;
          pace.Took(n);
          return true;
        });
    if (!whole || !req.is_multipart_form_data()) {
      res.status = 400;
      return;
    }
    const nlohmann::json file = {
        {"id", std::to_string(++uploads)}, {"name", name}, {"status", "uploaded"}, {"type", "xml"}, {"length", length}};
    res.set_content(file.dump(), "application/json");
  });
  const int bound = port == 0
                        ? server.bind_to_any_port("127.0.0.1")
                        : (server.bind_to_port("127.0.0.1", static_cast<int>(port)) ? static_cast<int>(port) : -1);
  if (bound <= 0) {
    std::cerr << "kv-slow-reader: cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  port = static_cast<uint64_t>(bound);
  std::thread serving([&] { server.listen_after_bind(); });
  std::cout << "listening on http://127.0.0.1:" << port << std::endl;
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  server.stop();
  serving.join();
  return 0;
}

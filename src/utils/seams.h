// Everything one run of kv takes from the outside world, made once in main
// and handed down: every layer reads its console, clock, environment, HTTP
// clients, browser, interrupt watch and temporary folder from here, so that
// tests replace any of them without touching the process.
//
// The local time zone is not among them: times are converted with the C
// library's localtime_r, which reads the zone from the process (TZ, else
// the system's zone), so it stays process-wide.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sdk/core/http.h"
#include "src/utils/clock.h"
#include "src/utils/console.h"
#include "src/utils/interrupt.h"
#include "src/utils/logger.h"
#include "src/utils/thread_start.h"

namespace kv {

// Reads an environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Makes an HTTP client with the given settings: the connection's (time
// limits, the configuration folder's roots) or the authorisation server's.
using HttpClientMaker = std::function<std::shared_ptr<sdk::HttpClient>(sdk::HttpClientSettings settings)>;

// Opens an http or https address in the user's browser; failures are
// ignored.
using BrowserOpener = std::function<void(const std::string& address)>;

// Starts watching for Ctrl-C and Ctrl-Z for as long as the returned object
// lives.
using InterruptWatch = std::function<std::unique_ptr<Interrupt>()>;

struct Seams {
  Console& console;
  // Writes to `console`'s error stream.
  Logger& logger;
  // Time for everything the run reads or waits on: "now" of the time
  // options, polling pace, session expiry, the live display's ticks.
  std::shared_ptr<Clock> clock;
  // The environment: configuration folder, NO_COLOR, proxies.
  EnvLookup env;
  HttpClientMaker make_http_client;
  BrowserOpener open_browser;
  InterruptWatch watch_interrupt;
  // Starts the threads of the live display's reads (the program's:
  // StartThread); none: the reads run between the display's frames.
  ThreadStarter start_thread = {};
  // Where answers downloaded as files are kept.
  std::string temp_folder;
};

}  // namespace kv

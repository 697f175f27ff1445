// kv-testserver: runs the simulated server as a program, for the end-to-end
// run and for trying the client by hand. Serves on loopback only, prints
// "listening on <base URL>" once ready, and runs until SIGINT or SIGTERM.
#include <charconv>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <pthread.h>
#include <signal.h>

#include "tests/fake/sim_demo.h"
#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"

namespace {

// Printed to standard output for --help and to standard error after a bad command line. The
// options are matched by hand in ParseArgs, so a new option has to be added in both places.
constexpr std::string_view kUsage =
    "usage: kv-testserver [--port N] [--host 127.0.0.1] [--token TOKEN]... [--user NAME:PASSWORD]...\n"
    "                     [--device-approve-after N] [--journal FILE] [--delay MS] [--keep-alive]\n"
    "                     [--idle-close MS] [--requests-per-connection N]\n"
    "                     [--lose-answer METHOD:PATTERN]... [--demo] [--help]\n"
    "                     [--pool ID:TYPE:CONTENT:NAME]...\n"
    "                     [--container ID:NAME]... [--cloud-connector ID:NAME]... [--nas ID:NAME]...\n"
    "Serves the simulated server on a loopback address until SIGINT or SIGTERM.\n"
    "  --port N                  port to listen on (default: chosen by the system)\n"
    "  --host ADDRESS            numeric loopback address (default 127.0.0.1)\n"
    "  --token TOKEN             accept this bearer token, as user \"testuser\"\n"
    "  --user NAME:PASSWORD      accept this user name and password\n"
    "  --device-approve-after N  the device flow's token endpoint answers\n"
    "                            authorization_pending N times, then grants\n"
    "  --journal FILE            append each request's method and target to FILE,\n"
    "                            one line per request\n"
    "  --delay MS                hold each answer MS milliseconds before sending\n"
    "                            it, as a slow server or network does\n"
    "  --keep-alive              keep connections open between requests (up to 1000\n"
    "                            requests, 60 s idle) instead of closing each\n"
    "                            after its answer\n"
    "  --idle-close MS           close a connection on which no request is in\n"
    "                            progress and nothing came for MS milliseconds\n"
    "                            since its last answer (or its accept), as real\n"
    "                            servers close idle connections\n"
    "  --requests-per-connection N  with --keep-alive: the Nth answer on a\n"
    "                            connection says \"Connection: close\" and the\n"
    "                            connection ends after it\n"
    "  --lose-answer METHOD:PATTERN  the next request with METHOD whose path matches\n"
    "                            PATTERN (\"{}\" for one segment) is acted on, then\n"
    "                            its connection is closed without a byte of the\n"
    "                            answer; once per option, e.g.\n"
    "                            --lose-answer PUT:/api/v2/tasks/{}/action/run\n"
    "  --demo                    seed demo tasks created by \"testuser\":\n"
    "                            65a1b2c3d4e5f60718293a4b (nightly-backup, last run done),\n"
    "                            65a1b2c3d4e5f60718293a4c (weekly-archive, never run),\n"
    "                            65a1b2c3d4e5f60718293a4d (restore-check, last run failed,\n"
    "                            one node of each run fails); the container cont1\n"
    "                            and the primary pool primary1; log entries of the\n"
    "                            last five days; the services, all but kafka\n"
    "  --pool ID:TYPE:CONTENT:NAME  a storage pool (TYPE primary, active_archive,\n"
    "                            offline_archive; CONTENT tape, nas, cloud)\n"
    "  --container ID:NAME       a container\n"
    "  --cloud-connector ID:NAME a cloud connector\n"
    "  --nas ID:NAME             a NAS server\n"
    "  --help, -h                print this text and end\n";

// User that each --token stands for and that is handed to SeedDemo, so a client with such a token
// acts as the creator of the demo tasks. The usage text spells the name out and must change with
// it.
constexpr std::string_view kTokenUser = "testuser";

// What the command line asked for. The server member goes to the SimServer constructor as it is;
// main applies the other values by calls on the server before it starts.
struct Settings {
  kvtest::SimServerOptions server;
  std::vector<std::string> tokens;
  std::vector<std::pair<std::string, std::string>> users;
  // Unset means the option was not given, which differs from 0: unset, main leaves the device flow
  // alone, while 0 asks for a grant with no pending answer first.
  std::optional<int> approve_after;
  std::vector<std::pair<std::string, std::string>> lost_answers;  // method, path pattern
  bool demo = false;
  bool help = false;
  std::vector<kvtest::SimPool> pools;
  std::vector<kvtest::SimContainer> containers;
  std::vector<kvtest::SimStorageServer> cloud_connectors;
  std::vector<kvtest::SimStorageServer> nas;
};

// Takes the whole text as a decimal number from low to high, both included. from_chars skips no
// spaces and takes no plus sign, and the end check refuses trailing text: with limits 0 and 65535,
// "80" gives 80, while "80x", "+80", "70000" and an empty text give nothing.
std::optional<int> ParseInt(std::string_view text, int low, int high) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

std::optional<std::int64_t> ParseId(std::string_view text) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// "ID:REST" split at its first colon; the id must be a non-negative integer.
std::optional<std::pair<std::int64_t, std::string>> SplitId(std::string_view value) {
  // Only the first colon splits, so "7:a:b" gives 7 and "a:b". The rest may be empty: "7:" gives 7
  // and an empty name.
  size_t colon = value.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto id = ParseId(value.substr(0, colon));
  if (!id) return std::nullopt;
  return std::make_pair(*id, std::string(value.substr(colon + 1)));
}

// "ID:TYPE:CONTENT:NAME"; the name may hold colons.
std::optional<kvtest::SimPool> ParsePool(std::string_view value) {
  auto id = SplitId(value);
  // The pool's id is an int, so a larger one is refused before the cast below could change its
  // value.
  if (!id || id->first > 2147483647) return std::nullopt;
  // A view into the string held by id, valid while id lives; the strings built below copy their
  // parts out of it.
  std::string_view rest = id->second;
  size_t first = rest.find(':');
  // If the first colon is missing, npos is carried over, so one test covers both missing colons.
  // For "7:primary:tape:a:b" rest is "primary:tape:a:b", first is 7 and second is 12, which gives
  // type "primary", content "tape" and name "a:b".
  size_t second = first == std::string_view::npos ? first : rest.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  return kvtest::SimPool{static_cast<int>(id->first), std::string(rest.substr(second + 1)),
                         std::string(rest.substr(0, first)), std::string(rest.substr(first + 1, second - first - 1))};
}

// "METHOD:PATTERN": a method of letters and a path pattern from "/".
std::optional<std::pair<std::string, std::string>> ParseLostAnswer(std::string_view value) {
  size_t colon = value.find(':');
  // With the colon at 0 the method would be empty, and the loop below would accept it because it
  // has nothing to check.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view method = value.substr(0, colon);
  std::string_view pattern = value.substr(colon + 1);
  for (char c : method) {
    if (c < 'A' || c > 'Z') return std::nullopt;
  }
  if (!pattern.starts_with('/')) return std::nullopt;
  return std::make_pair(std::string(method), std::string(pattern));
}

// The settings, or an error message.
std::variant<Settings, std::string> ParseArgs(int argc, char** argv) {
  Settings settings;
  // Options are taken from left to right and the first bad one ends the parse. Repeating a
  // single-valued option overwrites the earlier value, while options kept in vectors add an entry
  // each time.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--demo") {
      settings.demo = true;
      continue;
    }
    if (arg == "--keep-alive") {
      settings.server.keep_alive = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      // Returns at once, so arguments after --help are not looked at, but an error before it still
      // wins.
      settings.help = true;
      return settings;
    }
    // Any other argument takes the one after it as its value, even one that starts with dashes:
    // "--token --demo" adds the token "--demo" and seeds nothing.
    if (i + 1 >= argc) return "missing value for " + std::string(arg);
    std::string_view value = argv[++i];
    if (arg == "--port") {
      auto port = ParseInt(value, 0, 65535);
      if (!port) return "bad port: " + std::string(value);
      settings.server.port = *port;
    } else if (arg == "--host") {
      settings.server.host = value;
    } else if (arg == "--token") {
      if (value.empty()) return std::string("empty token");
      settings.tokens.emplace_back(value);
    } else if (arg == "--user") {
      // Splits at the first colon, so a password may hold colons and a name may not: "u:x:y" is
      // user "u" with password "x:y".
      size_t colon = value.find(':');
      if (colon == std::string_view::npos) return "expected NAME:PASSWORD, got " + std::string(value);
      settings.users.emplace_back(value.substr(0, colon), value.substr(colon + 1));
    } else if (arg == "--journal") {
      if (value.empty()) return std::string("empty journal file name");
      settings.server.journal_file = std::string(value);
    } else if (arg == "--delay") {
      auto delay = ParseInt(value, 0, 600000);
      if (!delay) return "bad delay: " + std::string(value);
      settings.server.answer_delay = std::chrono::milliseconds(*delay);
    } else if (arg == "--idle-close") {
      // Starts at 1, unlike --delay, where 0 is accepted; the count of --requests-per-connection
      // below starts at 1 too.
      auto idle = ParseInt(value, 1, std::numeric_limits<int>::max());
      if (!idle) return "bad idle time (a positive number of milliseconds): " + std::string(value);
      settings.server.idle_close = std::chrono::milliseconds(*idle);
    } else if (arg == "--requests-per-connection") {
      auto count = ParseInt(value, 1, std::numeric_limits<int>::max());
      if (!count) return "bad number of requests per connection (a positive integer): " + std::string(value);
      settings.server.requests_per_connection = *count;
    } else if (arg == "--lose-answer") {
      auto lost = ParseLostAnswer(value);
      if (!lost) return "expected METHOD:PATTERN (such as PUT:/api/v2/tasks/{}/action/run), got " + std::string(value);
      settings.lost_answers.push_back(std::move(*lost));
    } else if (arg == "--device-approve-after") {
      settings.approve_after = ParseInt(value, 0, 1000000);
      if (!settings.approve_after) return "bad count: " + std::string(value);
    } else if (arg == "--pool") {
      auto pool = ParsePool(value);
      if (!pool) return "expected ID:TYPE:CONTENT:NAME, got " + std::string(value);
      settings.pools.push_back(std::move(*pool));
    } else if (arg == "--container" || arg == "--cloud-connector" || arg == "--nas") {
      // All three options share the ID:NAME form. A container goes to a list of its own type; the
      // other two use one type, so only the target list differs.
      auto record = SplitId(value);
      if (!record) return "expected ID:NAME, got " + std::string(value);
      if (arg == "--container") {
        settings.containers.push_back({record->first, record->second});
      } else {
        (arg == "--nas" ? settings.nas : settings.cloud_connectors).push_back({record->first, record->second});
      }
    } else {
      return "unknown option " + std::string(arg);
    }
  }
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  auto parsed = ParseArgs(argc, argv);
  // A string in the variant means the parse failed. Exit status 2 marks a bad command line and 1,
  // further down, a server that could not start, so a script can tell them apart.
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::cerr << "kv-testserver: " << *error << "\n" << kUsage;
    return 2;
  }
  const Settings& settings = std::get<Settings>(parsed);
  if (settings.help) {
    std::cout << kUsage;
    return 0;
  }

  // Block the stop signals before any thread exists, so every thread
  // inherits the mask and sigwait below is the one place that takes them. A
  // client that hangs up mid-answer must not end the server.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked signals stay pending, so a SIGINT that comes while the server is being set up is not
  // lost: sigwait below then returns at once and the server stops in the normal way.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  kvtest::SimServer server(settings.server);
  // Accounts, records and lost answers are set before Start, so they are in place when the first
  // request arrives.
  for (const auto& token : settings.tokens) server.AddToken(token, std::string(kTokenUser));
  for (const auto& [name, password] : settings.users) server.AddUser(name, password);
  for (const auto& pool : settings.pools) server.AddPool(pool);
  for (const auto& container : settings.containers) server.AddContainer(container);
  for (const auto& connector : settings.cloud_connectors) server.AddCloudConnector(connector);
  for (const auto& nas : settings.nas) server.AddNas(nas);
  for (const auto& [method, pattern] : settings.lost_answers) server.LoseAnswer(method, pattern);
  if (settings.approve_after) {
    kvtest::DeviceFlowSettings device;
    device.answers = kvtest::ApproveAfter(*settings.approve_after);
    server.SetDeviceFlow(device);
  }

  if (settings.demo) {
    server.WithState([](kvtest::SimState& state) { kvtest::SeedDemo(state, std::string(kTokenUser)); });
  }

  if (auto error = server.Start()) {
    std::cerr << "kv-testserver: " << error->Text() << "\n";
    return 1;
  }
  // Printed only after Start succeeded, so a script can wait for this line and read the address
  // from it, which matters when the system chose the port. std::endl flushes, since output to a
  // pipe is otherwise buffered and the line could stay unseen while main sleeps in sigwait.
  std::cout << "listening on " << server.BaseURL() << std::endl;

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  server.Stop();
  return 0;
}

// Administration area of the simulated server: the application log
// (GET /api/v2/logs, filtered by level, tag and time) and the services with
// their nodes (GET /api/v2/systems/services), each with a knob that makes it
// fail. Both need the credentials of a known user. Tests set the records and
// knobs through SimServer::WithState.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kvtest {

inline constexpr std::string_view kSimLogsPath = "/api/v2/logs";
inline constexpr std::string_view kSimServicesPath = "/api/v2/systems/services";

// An answer a route gives instead of its result, status and body as they are.
struct SimFailure {
  int status = 500;
  std::string body;
  std::string content_type = "application/json";
};

struct AdminState {
  // The log entries, in the order answered (records of the "logs" list).
  nlohmann::json logs = DefaultLogs();
  // The services answered (records of the "services" list); null answers an
  // object without "services".
  nlohmann::json services = DefaultServices();
  std::optional<SimFailure> logs_failure;
  std::optional<SimFailure> services_failure;

  // A few entries of every level, oldest first.
  static nlohmann::json DefaultLogs();
  // Two running services with one node each.
  static nlohmann::json DefaultServices();
};

}  // namespace kvtest

// Client settings: servers and their address templates, default headers,
// user agent, debug switch and the HTTP client.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/context.h"
#include "sdk/core/error.h"
#include "sdk/core/http.h"

namespace sdk {

using ServerVariables = std::map<std::string, std::string>;

// User name and password for basic authorisation, carried in the call
// context under ContextBasicAuth.
struct BasicAuth {
  std::string UserName;
  std::string Password;
};

// One API key of the call context's ContextAPIKeys map; a non-empty prefix
// is written before the key with one blank between.
struct APIKey {
  std::string Key;
  std::string Prefix;
};
using APIKeys = std::map<std::string, APIKey>;

struct ServerVariable {
  std::string Description;
  std::string DefaultValue;
  // The allowed values; empty allows any value.
  std::vector<std::string> EnumValues;
};

struct ServerConfiguration {
  // Address template; a variable is written as its name in braces.
  std::string URL;
  std::string Description;
  std::map<std::string, ServerVariable> Variables;
};

class ServerConfigurations : public std::vector<ServerConfiguration> {
 public:
  using std::vector<ServerConfiguration>::vector;
  // The address of entry index with its variables filled from variables
  // (may be null), else from their defaults.
  Expected<std::string> URL(int index, const ServerVariables* variables) const;
};

// The default bound on what a decoded answer may take in memory: far above
// what any real answer builds.
inline constexpr std::size_t kDefaultMaxDecodedBytes = std::size_t{1} << 30;

struct Configuration {
  // When not empty, replaces the host and port of every request address.
  std::string Host;
  // When not empty, replaces the scheme of every request address.
  std::string Scheme;
  // Headers added to every request after all others.
  std::map<std::string, std::string> DefaultHeader;
  std::string UserAgent;
  // Dumps every request and answer to standard error.
  bool Debug = false;
  ServerConfigurations Servers;
  // Server lists that replace Servers for one operation id.
  std::map<std::string, ServerConfigurations> OperationServers;
  std::shared_ptr<HttpClient> HTTPClient;
  // The bound on an answer's body, error answers included: past it the call
  // fails with "the answer is larger than <n> MiB" and reads no further.
  std::size_t MaxAnswerBytes = kDefaultMaxAnswerBytes;
  // The bound on what an answer's body builds when it is read into records
  // (their strings, lists, maps and nested records, counted as they are
  // made): past it the call fails with "the decoded answer would take more
  // than <n> MiB" and keeps nothing of it.
  std::size_t MaxDecodedBytes = kDefaultMaxDecodedBytes;
  // Folder of the temporary files that answers read as files are written
  // to; empty: $TMPDIR, else /tmp.
  std::string TempFolder;

  void AddDefaultHeader(std::string name, std::string value);
  Expected<std::string> ServerURL(int index, const ServerVariables* variables) const;
  // The base address of the operation endpoint ("PoolsApiService.ShowPool")
  // for the servers and variables the call context selects.
  Expected<std::string> ServerURLWithContext(const Context& ctx, std::string_view endpoint) const;
};

std::shared_ptr<Configuration> NewConfiguration();

}  // namespace sdk

namespace sdk::internal {

// Helpers of ServerURLWithContext.
Expected<int> getServerIndex(const Context& ctx);
Expected<int> getServerOperationIndex(const Context& ctx, std::string_view endpoint);
Expected<const ServerVariables*> getServerVariables(const Context& ctx);
Expected<const ServerVariables*> getServerOperationVariables(const Context& ctx, std::string_view endpoint);

}  // namespace sdk::internal

/*
 * Works out the base address of a call from the configured servers and what the call context
 * selects. ServerURLWithContext picks the server list, asks the internal helpers for an index and
 * variables, and lets ServerConfigurations::URL fill the template. The helpers look for an entry
 * of the operation first and then for the general one. A context entry of the wrong type ends the
 * lookup with an error instead of falling back to a default.
 */
#include "sdk/core/configuration.h"

#include "sdk/core/format.h"
#include "sdk/core/type_name.h"
#include "sdk/core/url.h"

namespace sdk {
namespace {

using OperationIndices = std::map<std::string, int>;
using OperationVariables = std::map<std::string, ServerVariables>;

}  // namespace

Expected<std::string> ServerConfigurations::URL(int index, const ServerVariables* variables) const {
  if (index < 0 || static_cast<size_t>(index) >= size()) {
    // The size is made signed before the subtraction, so an empty list reports the bound -1 and
    // not a huge wrapped number.
    return Unexpected(internal::reportError("Index %v out of range %v", index, static_cast<long>(size()) - 1));
  }
  const ServerConfiguration& server = (*this)[static_cast<size_t>(index)];
  std::string url = server.URL;
  // Only variables the server declares are looked up, in name order; other names the caller gives
  // are ignored.
  for (const auto& [name, variable] : server.Variables) {
    const std::string* given = nullptr;
    if (variables) {
      if (auto it = variables->find(name); it != variables->end()) given = &it->second;
    }
    if (given) {
      bool allowed = variable.EnumValues.empty();
      for (const auto& v : variable.EnumValues) allowed = allowed || v == *given;
      if (!allowed) {
        return Unexpected(internal::reportError("The variable %s in the server URL has invalid value %v. Must be %v",
                                                name, *given, variable.EnumValues));
      }
      // A value given by the caller must pass this check before it enters the address; the
      // configured default below is used as it stands.
      if (Status bad = CheckServerAddress(*given)) return Unexpected(*bad);
      internal::ReplaceAll(url, "{" + name + "}", *given);
    } else {
      internal::ReplaceAll(url, "{" + name + "}", variable.DefaultValue);
    }
  }
  return url;
}

std::shared_ptr<Configuration> NewConfiguration() {
  auto cfg = std::make_shared<Configuration>();
  cfg->UserAgent = "kv-sdk/2.0.7/cpp";
  cfg->Servers = {ServerConfiguration{
      .URL = "{url}/api/v2",
      .Description = "No description provided",
      .Variables = {{"url",
                     ServerVariable{
                         .Description = "URL of server", .DefaultValue = "http://localhost", .EnumValues = {}}}},
  }};
  return cfg;
}

// A second call with the same name replaces the value. Names are compared with letter case, so
// "Accept" and "accept" are two entries.
void Configuration::AddDefaultHeader(std::string name, std::string value) {
  DefaultHeader[std::move(name)] = std::move(value);
}

Expected<std::string> Configuration::ServerURL(int index, const ServerVariables* variables) const {
  return Servers.URL(index, variables);
}

Expected<std::string> Configuration::ServerURLWithContext(const Context& ctx, std::string_view endpoint) const {
  const ServerConfigurations* servers = &Servers;
  // The operation's list replaces Servers as a whole, so the index chosen below counts within that
  // list.
  if (auto it = OperationServers.find(std::string(endpoint)); it != OperationServers.end()) servers = &it->second;
  if (!ctx.IsPresent()) return servers->URL(0, nullptr);
  auto index = internal::getServerOperationIndex(ctx, endpoint);
  if (!index) return Unexpected(index.error());
  auto variables = internal::getServerOperationVariables(ctx, endpoint);
  if (!variables) return Unexpected(variables.error());
  return servers->URL(*index, *variables);
}

}  // namespace sdk

namespace sdk::internal {

// No entry means server 0. The any_cast matches the exact type, so an index stored as long or
// size_t is an error.
Expected<int> getServerIndex(const Context& ctx) {
  const std::any* value = ctx.Lookup(ContextServerIndex);
  if (!value) return 0;
  if (const int* index = std::any_cast<int>(value)) return *index;
  return Unexpected(reportError("Invalid type %v should be int", TypeName(*value)));
}

Expected<int> getServerOperationIndex(const Context& ctx, std::string_view endpoint) {
  if (const std::any* value = ctx.Lookup(ContextOperationServerIndices)) {
    const auto* indices = std::any_cast<OperationIndices>(value);
    if (!indices) {
      return Unexpected(reportError("Invalid type %v should be std::map<std::string, int>", TypeName(*value)));
    }
    if (auto it = indices->find(std::string(endpoint)); it != indices->end()) return it->second;
  }
  return getServerIndex(ctx);
}

// A null pointer is a valid result and makes URL use the defaults. Otherwise the pointer leads
// into the context's own entry and must not outlive it.
Expected<const ServerVariables*> getServerVariables(const Context& ctx) {
  const std::any* value = ctx.Lookup(ContextServerVariables);
  if (!value) return nullptr;
  if (const auto* variables = std::any_cast<ServerVariables>(value)) return variables;
  return Unexpected(reportError(
      "ctx value of ContextServerVariables has invalid type %v should be std::map<std::string, std::string>",
      TypeName(*value)));
}

// The operation's map is not merged with the general one: a variable it lacks takes the server's
// default, even if ContextServerVariables has a value for it.
Expected<const ServerVariables*> getServerOperationVariables(const Context& ctx, std::string_view endpoint) {
  if (const std::any* value = ctx.Lookup(ContextOperationServerVariables)) {
    const auto* variables = std::any_cast<OperationVariables>(value);
    if (!variables) {
      return Unexpected(
          reportError("ctx value of ContextOperationServerVariables has invalid type %v should be "
                      "std::map<std::string, std::map<std::string, std::string>>",
                      TypeName(*value)));
    }
    if (auto it = variables->find(std::string(endpoint)); it != variables->end()) return &it->second;
  }
  return getServerVariables(ctx);
}

}  // namespace sdk::internal

/*
 * Splits patterns and request paths into segments by the same rule and compares them pairwise. Add
 * splits a pattern once, when the route is stored; Dispatch splits the request's path and tries
 * the routes in the order they were added. The first fit wins, so a literal route must be added
 * before a placeholder route that would also take its path.
 */
#include "tests/fake/sim_router.h"

#include <optional>
#include <utility>

namespace kvtest {
namespace {

constexpr std::string_view kPlaceholder = "{}";

// "/a/b" -> {"a", "b"}; "/" -> {""}; the leading "/" is dropped, empty
// segments are kept so that "/a//b" never matches "/a/{}/b".
std::vector<std::string> SplitPath(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  std::vector<std::string> segments;
  // The text after the last slash counts even when empty: "/a/" gives {"a", ""} and so does not
  // match "/a".
  while (true) {
    size_t slash = path.find('/');
    segments.emplace_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

// A pattern without placeholders matches with an empty list, so callers must test the optional,
// not the list.
std::optional<PathParams> Match(const std::vector<std::string>& pattern, const std::vector<std::string>& path) {
  if (pattern.size() != path.size()) return std::nullopt;
  PathParams params;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == kPlaceholder) {
      if (path[i].empty()) return std::nullopt;
      params.push_back(path[i]);
    } else if (pattern[i] != path[i]) {
      return std::nullopt;
    }
  }
  return params;
}

}  // namespace

void SimRouter::Add(std::string method, std::string pattern, Handler handler) {
  routes_.push_back({std::move(method), SplitPath(pattern), std::move(handler)});
}

bool SimRouter::Matches(std::string_view pattern, std::string_view path) {
  return Match(SplitPath(pattern), SplitPath(path)).has_value();
}

SimResponse SimRouter::Dispatch(const SimRequest& request) const {
  std::string_view method = request.method == "HEAD" ? std::string_view("GET") : std::string_view(request.method);
  std::vector<std::string> path = SplitPath(request.path);
  for (const Route& route : routes_) {
    if (route.method != method) continue;
    if (auto params = Match(route.segments, path)) return route.handler(request, *params);
  }
  return ModelErrorResponse(404, {"No route matches [" + request.method + "] " + request.path});
}

}  // namespace kvtest

// Sets the process's time zone (TZ) for as long as it lives and puts the
// previous zone back after, so local-time tests see a zone of their choice.
#pragma once

#include <optional>
#include <string>

namespace kv::test {

class ZoneScope {
 public:
  explicit ZoneScope(const char* zone);
  ~ZoneScope();
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace kv::test

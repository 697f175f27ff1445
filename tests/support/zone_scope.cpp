/*
 * Swaps TZ in the process environment and later restores or unsets it, calling tzset after each
 * change.
 */
#include "tests/support/zone_scope.h"

#include <cstdlib>
#include <ctime>

namespace kv::test {

ZoneScope::ZoneScope(const char* zone) {
  if (const char* old = std::getenv("TZ")) old_ = old;
  setenv("TZ", zone, 1);
  tzset();
}

ZoneScope::~ZoneScope() {
  if (old_) {
    setenv("TZ", old_->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace kv::test

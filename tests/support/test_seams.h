// Seams for unit tests that reach nothing outside the test: no environment,
// a fake clock, HTTP clients in memory, no browser, no Ctrl-C.
#pragma once

#include <memory>

#include "src/utils/seams.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_http_client.h"

namespace kv::test {

// `console` and `logger`, the clock `clock` (a new FakeClock when null), an
// empty environment, `http` as every HTTP client of the run (a new
// FakeHttpClient when null), a browser opener that opens nothing, an
// interrupt watch that never sees Ctrl-C, plain threads for the live
// display's reads, and the temporary folder /tmp.
Seams QuietSeams(Console& console, Logger& logger, std::shared_ptr<Clock> clock = nullptr,
                 std::shared_ptr<sdk::HttpClient> http = nullptr);

}  // namespace kv::test

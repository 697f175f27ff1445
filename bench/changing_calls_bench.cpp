// Calls that change the server against GETs, through one sdk client over
// https, on a loopback simulated server that keeps its connections: over
// HTTP/2 and over HTTP/1.1 with kept connections, each with a self-signed
// certificate the client trusts as an extra root. The changing call is the
// deferred run of a task (PUT /tasks/{id}/action/defer_run: the server only
// notes a defer id, so thousands of them cost it nothing worth counting);
// the GET shows the same task. Each kind runs many calls in a row through
// the same client, one warm-up call first; every call must succeed and come
// back over the wire it is timed for, or the program ends with status 1.
// It prints the median time per call of each kind and wire and the ratio
// changing/GET of each wire, and ends with status 1 when a changing call
// takes more than twice as long as a GET on either wire.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "sdk/api_client.h"
#include "sdk/core/configuration.h"
#include "sdk/core/context.h"
#include "sdk/core/http.h"
#include "sdk/core/tls_library.h"
#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"
#include "tests/fake/sim_tls_cert.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr double kAllowedRatio = 2.0;
constexpr const char* kToken = "bench-token";
constexpr const char* kUser = "bench";
constexpr const char* kTask = "65a1b2c3d4e5f60718293a4b";

enum class Call { kChanging, kGet };

// A wire to the server: how the server speaks, and the protocol its answers
// must come back with.
struct Wire {
  std::string name;
  std::string protocol;  // as the answer gives it: "HTTP/2", "HTTP/1.1"
  bool http2 = false;
};

std::string BenchmarkName(Call call, const Wire& wire) {
  return (call == Call::kChanging ? "ChangingCall/" : "Get/") + wire.name;
}

// What every call of one wire goes with: the server's address and the
// credentials.
sdk::Context CallContext(const kvtest::SimServer& server) {
  return sdk::Context::Background()
      .WithValue(sdk::ContextServerVariables, sdk::ServerVariables{{"url", server.BaseURL()}})
      .WithValue(sdk::ContextAccessToken, std::string(kToken));
}

// The failure of an answer: its error, or a protocol other than the wire's.
template <class Answer>
std::optional<std::string> AnswerFailure(const Answer& answer, const Wire& wire) {
  if (answer.error) return answer.error->Text();
  const std::string protocol = answer.response ? answer.response->Proto : "no answer";
  if (protocol != wire.protocol) return "the answer came over " + protocol + ", not " + wire.protocol;
  return std::nullopt;
}

// Makes one call; what went wrong, if anything.
std::optional<std::string> CallOnce(const sdk::APIClient& api, const sdk::Context& ctx, const Wire& wire, Call call) {
  if (call == Call::kChanging) {
    const auto answer = api.TasksApi.DeferRunTask(ctx, kTask).Execute();
    if (auto failure = AnswerFailure(answer, wire)) return failure;
    if (answer.result.GetDeferId().empty()) return std::string("the deferred run came back without its defer id");
    return std::nullopt;
  }
  const auto answer = api.TasksApi.ShowTask(ctx, kTask).Execute();
  if (auto failure = AnswerFailure(answer, wire)) return failure;
  if (answer.result.GetId() != kTask) return "the task shown is " + answer.result.GetId() + ", not " + kTask;
  return std::nullopt;
}

// Times calls of one kind in a row, after one warm-up call of that kind
// (the connection it opens is not part of the time per call).
void TimeCalls(benchmark::State& state, const sdk::APIClient& api, kvtest::SimServer& server, const Wire& wire,
               Call call) {
  const sdk::Context ctx = CallContext(server);
  if (auto failure = CallOnce(api, ctx, wire, call)) state.SkipWithError(("warm-up call: " + *failure).c_str());
  for (auto _ : state) {
    if (auto failure = CallOnce(api, ctx, wire, call)) {
      state.SkipWithError(failure->c_str());
      break;
    }
  }
  state.counters["calls"] = static_cast<double>(state.iterations());
  // The journal keeps every request: thousands a run.
  server.ClearJournal();
}

// The simulated server of one wire, serving the task the calls address.
std::unique_ptr<kvtest::SimServer> StartServer(const Wire& wire, const kvtest::TlsFiles& tls) {
  kvtest::SimServerOptions options;
  options.tls = tls;
  options.http2 = wire.http2;
  options.keep_alive = true;
  auto server = std::make_unique<kvtest::SimServer>(options);
  server->AddToken(kToken, kUser);
  server->WithState([](kvtest::SimState& state) {
    state.tasks.AddTask({{"id", kTask}, {"name", "nightly-backup"}, {"created_by", kUser}});
  });
  if (auto error = server->Start()) {
    std::fprintf(stderr, "changing_calls_bench: the %s server did not start: %s\n", wire.name.c_str(),
                 error->Text().c_str());
    return nullptr;
  }
  return server;
}

// The one client of every call: kv's settings, with the servers'
// certificate as an extra root and no proxy.
std::shared_ptr<sdk::APIClient> NewClient(const std::string& certificate_pem) {
  auto config = sdk::NewConfiguration();
  config->HTTPClient = sdk::NewCurlHttpClient({
      .connect_timeout = 30s,
      .tcp_keepalive = 30s,
      .tls_handshake_timeout = 10s,
      .stall_timeout = 30s,
      .idle_connection_timeout = 90s,
      .expect_continue_timeout = 1s,
      .max_idle_connections = 100,
      .http2 = true,
      .extra_root_certificates_pem = {certificate_pem},
      .proxy_from_environment = false,
      .getenv = {},
  });
  return sdk::NewAPIClient(config);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // A connection the other end closed must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  // The certificate is made with the TLS library, which the sdk starts
  // first with its own memory functions.
  if (auto error = sdk::StartTlsLibrary()) {
    std::fprintf(stderr, "changing_calls_bench: %s\n", error->Text().c_str());
    return 1;
  }
  const kv::test::TempDir dir("kv-changing-calls-bench");
  const auto tls = kvtest::WriteSelfSignedCert(dir.path());
  if (!tls) {
    std::fprintf(stderr, "changing_calls_bench: %s\n", tls.error().Text().c_str());
    return 1;
  }

  const std::vector<Wire> wires = {{"HTTP2", "HTTP/2", true}, {"HTTP1.1", "HTTP/1.1", false}};
  std::map<std::string, std::unique_ptr<kvtest::SimServer>> servers;
  for (const Wire& wire : wires) {
    servers[wire.name] = StartServer(wire, *tls);
    if (!servers[wire.name]) return 1;
  }
  const std::shared_ptr<sdk::APIClient> api = NewClient(dir.Read(tls->cert_file.string()));

  for (const Wire& wire : wires) {
    for (Call call : {Call::kChanging, Call::kGet}) {
      kvtest::SimServer& server = *servers[wire.name];
      benchmark::RegisterBenchmark(
          BenchmarkName(call, wire).c_str(),
          [&api, &server, &wire, call](benchmark::State& state) { TimeCalls(state, *api, server, wire, call); })
          ->UseRealTime()
          ->MinTime(0.5)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  kvbench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // The figures first, whatever the outcome.
  std::vector<std::string> over;
  for (const Wire& wire : wires) {
    const auto compared = reporter.Compare(BenchmarkName(Call::kChanging, wire), BenchmarkName(Call::kGet, wire));
    if (!compared) continue;
    std::printf("%-8s changing call %9.1f us, GET %9.1f us: ratio %.2f (allowed %.2f)\n", wire.protocol.c_str(),
                compared->median, compared->base_median, compared->ratio, kAllowedRatio);
    if (compared->ratio > kAllowedRatio) over.push_back(wire.protocol);
  }
  std::fflush(stdout);
  if (reporter.failed()) {
    std::fprintf(stderr, "changing_calls_bench: FAILED: a call failed (see the errors above)\n");
    return 1;
  }
  for (const std::string& protocol : over) {
    std::fprintf(stderr,
                 "changing_calls_bench: FAILED: over %s a changing call takes more than %.0f times as long as a GET\n",
                 protocol.c_str(), kAllowedRatio);
  }
  return over.empty() ? 0 : 1;
}

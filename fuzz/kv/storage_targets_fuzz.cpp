// Storage-target texts: each is read, the text written for it must read back
// as the same target, and it is resolved as a source and as a destination
// against a scripted server in memory. The record filled must be written
// and read back as the same record, and its node path must be the text as
// written.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "sdk/api_client.h"
#include "sdk/core/json_writer.h"
#include "sdk/core/model_support.h"
#include "sdk/core/text_classes.h"
#include "src/tasks/targets/target.h"
#include "src/tasks/targets/target_body.h"
#include "tests/support/fake_http_client.h"

namespace {

using kv::tasks::TargetUrl;

bool SameUrl(const TargetUrl& a, const TargetUrl& b) {
  return a.text == b.text && a.scheme == b.scheme && a.host == b.host && a.path == b.path && a.pool == b.pool;
}

// The server's answer to a lookup: the address (which holds the name looked
// up) decides whether the record exists, so that both outcomes of each
// lookup are reached.
sdk::Expected<sdk::HttpResponse> Answer(const sdk::HttpRequest& request) {
  using kv::test::MakeResponse;
  const bool found = std::hash<std::string>{}(request.URL) % 3 != 0;
  const std::string_view url = request.URL;
  constexpr const char* kJson = "application/json";
  if (!found) return MakeResponse(404, kJson, R"({"message":["not found"]})");
  if (url.find("/pools?") != std::string_view::npos) {
    return MakeResponse(200, kJson,
                        R"({"count":1,"pools":[{"id":2,"name":"prim","type":"primary","content":"tape",)"
                        R"("comment":"","storage_id":1}]})");
  }
  if (url.find("/pools/") != std::string_view::npos) {
    return MakeResponse(200, kJson,
                        R"({"id":3,"name":"off","type":"offline_archive","content":"cloud","comment":"",)"
                        R"("storage_id":1})");
  }
  if (url.find("/containers/") != std::string_view::npos) {
    return MakeResponse(200, kJson,
                        R"({"id":10,"name":"c","comment":"","primary_id":"1","last_update":"2024-01-02T03:04:05Z"})");
  }
  if (url.find("/cloud_connectors/") != std::string_view::npos) {
    return MakeResponse(200, kJson, R"({"id":20,"name":"conn"})");
  }
  if (url.find("/nas/") != std::string_view::npos) return MakeResponse(200, kJson, R"({"id":4294967296,"name":"nas"})");
  return MakeResponse(404, kJson, R"({"message":["no route"]})");
}

bool IsUtf8(std::string_view text) {
  while (!text.empty()) {
    const size_t length = sdk::ValidUtf8Length(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

// The record as sent reads back as a record that is sent the same way. The
// writer sends bytes that are not UTF-8 as U+FFFD, so a target whose text or
// decoded names are not UTF-8 is only the same from its second writing on.
template <class T>
void CheckWrittenBack(const T& record, bool utf8) {
  auto written = record.MarshalJSON();
  if (!written) __builtin_trap();
  T again;
  if (sdk::UnmarshalJSON(*written, again)) __builtin_trap();
  auto rewritten = again.MarshalJSON();
  if (!rewritten || (utf8 && *rewritten != *written)) __builtin_trap();
  T third;
  if (sdk::UnmarshalJSON(*rewritten, third)) __builtin_trap();
  auto third_written = third.MarshalJSON();
  if (!third_written || *third_written != *rewritten) __builtin_trap();
}

template <class T>
void Resolve(const sdk::Context& ctx, const kv::tasks::StorageServices& storage, std::string_view text,
             const TargetUrl& url) {
  T target;
  if (kv::tasks::ParseTarget(ctx, storage, text, target)) return;
  const bool utf8 = IsUtf8(text) && IsUtf8(url.text) && IsUtf8(url.host) && IsUtf8(url.path) &&
                    IsUtf8(url.pool.value_or(""));
  if constexpr (std::is_same_v<T, sdk::TaskSource>) {
    if (target.GetNodePaths().size() != 1 || target.GetNodePaths().front() != url.text) __builtin_trap();
    CheckWrittenBack(target, utf8);
    CheckWrittenBack(kv::tasks::ToSourceUp(target), utf8);
  } else {
    if (target.GetNodePath() != url.text) __builtin_trap();
    CheckWrittenBack(target, utf8);
    CheckWrittenBack(kv::tasks::ToDestinationUp(target), utf8);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto url = kv::tasks::ReadTargetUrl(text);
  if (!url) return 0;
  auto again = kv::tasks::ReadTargetUrl(url->text);
  if (!again || !SameUrl(*again, *url)) __builtin_trap();

  auto http = std::make_shared<kv::test::FakeHttpClient>();
  http->RespondWith(Answer);
  auto config = sdk::NewConfiguration();
  config->HTTPClient = http;
  auto client = sdk::NewAPIClient(config);
  const auto ctx = sdk::Context::Background()
                       .WithValue(sdk::ContextServerVariables, sdk::ServerVariables{{"url", "https://kv.test"}})
                       .WithValue(sdk::ContextAccessToken, std::string("tok"));
  const kv::tasks::StorageServices storage(client.get());
  Resolve<sdk::TaskSource>(ctx, storage, text, *url);
  Resolve<sdk::TaskDestination>(ctx, storage, text, *url);
  return 0;
}

// An HTTP client in memory for sdk and kv unit tests: it records every
// request and answers from a queue, then from a responder, then with an
// empty 200.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/core/http.h"

namespace kv::test {

class FakeHttpClient final : public sdk::HttpClient {
 public:
  using Responder = std::function<sdk::Expected<sdk::HttpResponse>(const sdk::HttpRequest&)>;

  sdk::Expected<sdk::HttpResponse> Do(const sdk::HttpRequest& request) override;

  // Queues an answer with `code` and its standard status text, the
  // Content-Type `type` ("": none) and `body`.
  void Answer(int code, std::string type = "", std::string body = "");
  // Queues an answer as given.
  void Answer(sdk::HttpResponse response);
  // Queues a failure of the exchange itself (nothing received).
  void Fail(std::string error);
  // Answers every request once the queue is empty.
  void RespondWith(Responder responder);

  // The requests received so far, in order.
  std::vector<sdk::HttpRequest> Requests() const;
  // The last request received; fails the test when there was none.
  sdk::HttpRequest LastRequest() const;

 private:
  mutable std::mutex mutex_;
  std::deque<sdk::Expected<sdk::HttpResponse>> answers_;
  Responder responder_;
  std::vector<sdk::HttpRequest> requests_;
};

// An answer with `code` and its standard status text, the Content-Type
// `type` ("": none) and `body`.
sdk::HttpResponse MakeResponse(int code, std::string type = "", std::string body = "");

}  // namespace kv::test

/*
 * Stores a copy of each request and picks its answer in Do: the front of the queue, else the
 * responder, else a plain 200. Tests fill the queue through Answer and Fail, which share it, so
 * failures and responses come out in the order they were queued. One mutex guards the queue, the
 * responder and the record.
 */
#include "tests/support/fake_http_client.h"

#include <gtest/gtest.h>

namespace kv::test {

sdk::HttpResponse MakeResponse(int code, std::string type, std::string body) {
  sdk::HttpResponse response;
  response.StatusCode = code;
  response.Status = std::to_string(code);
  // A code without a standard text leaves the number alone as the status.
  if (const std::string_view reason = sdk::internal::StatusText(code); !reason.empty()) {
    response.Status.append(" ").append(reason);
  }
  response.Proto = "HTTP/1.1";
  if (!type.empty()) response.Header.Add("Content-Type", std::move(type));
  response.Body = std::move(body);
  return response;
}

sdk::Expected<sdk::HttpResponse> FakeHttpClient::Do(const sdk::HttpRequest& request) {
  Responder responder;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (!answers_.empty()) {
      auto answer = std::move(answers_.front());
      answers_.pop_front();
      return answer;
    }
    responder = responder_;
  }
  // The responder is called as a copy and without the lock, so it may itself use this client, and
  // RespondWith may replace the original meanwhile. Calls from several threads can overlap in it.
  if (responder) return responder(request);
  return MakeResponse(200);
}

void FakeHttpClient::Answer(int code, std::string type, std::string body) {
  Answer(MakeResponse(code, std::move(type), std::move(body)));
}

void FakeHttpClient::Answer(sdk::HttpResponse response) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(response));
}

void FakeHttpClient::Fail(std::string error) {
  std::lock_guard lock(mutex_);
  answers_.push_back(sdk::Unexpected(std::move(error)));
}

void FakeHttpClient::RespondWith(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

std::vector<sdk::HttpRequest> FakeHttpClient::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

sdk::HttpRequest FakeHttpClient::LastRequest() const {
  std::lock_guard lock(mutex_);
  if (requests_.empty()) {
    ADD_FAILURE() << "no request was sent";
    // The test goes on after the failure, with an empty request.
    return {};
  }
  return requests_.back();
}

}  // namespace kv::test

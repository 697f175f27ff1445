// list-tasks: lists the tasks of a data-management server through the sdk.
//
//   list-tasks [--url URL] [--access-token TOKEN]
//
// The server address and the access token are taken from the options, else
// from the environment variables KV_URL and KV_ACCESS_TOKEN (the names kv
// reads too). Prints the name of each task, one a line, and ends with status
// 0; a failed call is reported on standard error with status 1, a missing or
// unknown option with status 2.
#include <cstdlib>
#include <expected>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "sdk/api_client.h"
#include "sdk/core/configuration.h"
#include "sdk/core/context.h"
#include "sdk/core/error.h"
#include "sdk/model_generic_error.h"
#include "sdk/model_model_error.h"

namespace {

constexpr std::string_view kUsage = "usage: list-tasks [--url URL] [--access-token TOKEN]\n";

struct Settings {
  std::string url;
  std::string access_token;
};

// The value of the environment variable `name`, or "" when it is not set.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The settings from the command line, then the environment; a usage error
// as its text.
std::expected<Settings, std::string> ReadSettings(int argc, char** argv) {
  Settings settings{.url = Env("KV_URL"), .access_token = Env("KV_ACCESS_TOKEN")};
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    std::string* slot = option == "--url"            ? &settings.url
                        : option == "--access-token" ? &settings.access_token
                                                     : nullptr;
    if (!slot) return std::unexpected("unknown option " + std::string(option));
    if (i + 1 == argc) return std::unexpected(std::string(option) + " needs a value");
    *slot = argv[++i];
  }
  if (settings.url.empty()) return std::unexpected(std::string("no server address: give --url or set KV_URL"));
  if (settings.access_token.empty()) {
    return std::unexpected(std::string("no access token: give --access-token or set KV_ACCESS_TOKEN"));
  }
  return settings;
}

// The error of a failed call: its text (for an answer of the server, its
// status line), then the server's own message when the answer carried an
// error model, else the answer's body when there was one.
std::string Describe(const sdk::Error& error) {
  std::string text = error.Text();
  const sdk::GenericOpenAPIError* api = error.AsAPIError();
  if (!api) return text;
  if (const auto* model = api->ModelAs<sdk::GenericError>()) return text + ": " + model->GetError();
  if (const auto* model = api->ModelAs<sdk::ModelError>()) {
    for (const std::string& message : model->GetMessages()) text += ": " + message;
    return text;
  }
  if (!api->Body().empty()) text += "\nanswer: " + api->Body();
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const auto settings = ReadSettings(argc, argv);
  if (!settings) {
    std::cerr << "list-tasks: " << settings.error() << "\n" << kUsage;
    return 2;
  }

  // Every call carries its context: the server address fills the variable
  // "url" of the server template "{url}/api/v2", and the access token is
  // sent as the call's credentials.
  const sdk::Context ctx = sdk::Context::Background()
                               .WithValue(sdk::ContextServerVariables, sdk::ServerVariables{{"url", settings->url}})
                               .WithValue(sdk::ContextAccessToken, settings->access_token);

  const std::shared_ptr<sdk::APIClient> client = sdk::NewAPIClient(sdk::NewConfiguration());
  const auto answer = client->TasksApi.IndexTasks(ctx).Execute();
  if (answer.error) {
    std::cerr << "list-tasks: cannot list tasks: " << Describe(*answer.error) << "\n";
    return 1;
  }
  for (const sdk::Task& task : answer.result.GetTasks()) std::cout << task.GetName() << "\n";
  return 0;
}

#include "sdk/core/json_writer.h"
#include "src/client/configuration_json.h"
#include "src/client/print.h"
#include "src/client/run_state.h"
#include "src/client/sdk_client.h"
#include "src/commands/config_actions.h"

namespace kv::commands {
namespace {

std::string Masked(const std::string& secret) { return secret.empty() ? "" : client::kMaskedSecret; }

// One labelled line: the label right-aligned in 12 columns, ": ", the value.
std::string LabelledLine(const std::string& label, const std::string& value) {
  std::string line = label.size() < 12 ? std::string(12 - label.size(), ' ') : std::string();
  return line + label + ": " + value + "\n";
}

// What config review shows of the connection: the server address, the
// signed-in user and, masked, the tokens in use.
class ConfigReviewFormatter final : public client::Formatter {
 public:
  ConfigReviewFormatter(std::string url, std::string username, std::string access_token, std::string refresh_token)
      : url_(std::move(url)),
        username_(std::move(username)),
        access_token_(std::move(access_token)),
        refresh_token_(std::move(refresh_token)) {}

  // "url" and "username" always, the tokens when set, in that order;
  // indented by two blanks.
  sdk::Expected<std::string> JSON() const override {
    sdk::JsonWriter w;
    w.BeginObject();
    w.Key("url");
    w.String(url_);
    w.Key("username");
    w.String(username_);
    if (!access_token_.empty()) {
      w.Key("access_token");
      w.String(Masked(access_token_));
    }
    if (!refresh_token_.empty()) {
      w.Key("refresh_token");
      w.String(Masked(refresh_token_));
    }
    w.EndObject();
    if (!w.Ok()) return sdk::Unexpected(*w.Error());
    return sdk::IndentJSON(w.Take(), "  ");
  }

  std::string String() const override {
    std::string out = LabelledLine("URL", url_) + LabelledLine("Username", username_);
    if (!access_token_.empty()) out += LabelledLine("Access Token", Masked(access_token_));
    if (!refresh_token_.empty()) out += LabelledLine("Refresh Token", Masked(refresh_token_));
    return out;
  }

 private:
  std::string url_;
  std::string username_;
  std::string access_token_;
  std::string refresh_token_;
};

template <class T, class K>
T ValueOr(const sdk::Context& ctx, const K& key) {
  const T* value = ctx.Value<T>(key);
  return value ? *value : T{};
}

}  // namespace

cli::Outcome ConfigReview(cli::Context& context) {
  auto state = client::GetRunState(context);
  if (!state) return state.error();
  client::RunState& run = **state;
  auto connection = client::NewSDKClient(context);
  if (!connection) return connection.error();

  const sdk::Context& ctx = connection->ctx;
  const auto variables = ValueOr<sdk::ServerVariables>(ctx, sdk::ContextServerVariables);
  const auto url = variables.find("url");
  const auto& headers = connection->client->GetConfig()->DefaultHeader;
  const auto refresh = headers.find("refresh-token");
  const ConfigReviewFormatter review(
      url == variables.end() ? "" : url->second, ValueOr<std::string>(ctx, client::kRovodaUsername),
      ValueOr<std::string>(ctx, sdk::ContextAccessToken), refresh == headers.end() ? "" : refresh->second);
  if (auto error = client::Print(context.console(), run.json, review)) {
    run.logger->Fatal("Can't marshal config into JSON", {{"error", error->Text()}});
    return cli::Outcome::Exit("", 1);
  }
  return {};
}

}  // namespace kv::commands

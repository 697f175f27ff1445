#include "src/commands/config_review.h"

#include <ostream>

#include "sdk/core/json_writer.h"
#include "sdk/core/url.h"
#include "src/client/action.h"
#include "src/client/config/configuration_json_write.h"
#include "src/client/connection/sdk_client.h"
#include "src/client/output/print.h"
#include "src/client/output/shown_text.h"
#include "src/client/output/text_stream.h"
#include "src/client/output/write_val.h"

namespace kv::commands {
namespace {

// What config review shows of the connection: the server address, the
// signed-in user and, masked, the tokens in use.
class ConfigReviewFormatter final : public client::TextFormatter {
 public:
  ConfigReviewFormatter(std::string url, std::string username, std::string access_token, std::string refresh_token)
      : url_(sdk::Redacted(url)),
        username_(std::move(username)),
        access_token_(std::move(access_token)),
        refresh_token_(std::move(refresh_token)) {}

  // "url" and "username" always, the tokens when set, in that order;
  // indented by two blanks.
  std::string_view JSONIndent() const override { return "  "; }
  sdk::Expected<std::string> JSON() const override {
    sdk::JsonWriter w;
    w.BeginObject();
    w.Key("url");
    w.String(url_);
    w.Key("username");
    w.String(username_);
    if (!access_token_.empty()) {
      w.Key("access_token");
      w.String(client::MaskedSecret(access_token_));
    }
    if (!refresh_token_.empty()) {
      w.Key("refresh_token");
      w.String(client::MaskedSecret(refresh_token_));
    }
    w.EndObject();
    if (!w.Ok()) return sdk::Unexpected(*w.Error());
    return w.Take();
  }

  std::string String() const override {
    // The address comes from a file or the command line, the name from the
    // server: shown with their control characters replaced and invisible
    // format characters escaped; the JSON form keeps them, escaped.
    return client::TextOf([this](std::ostream& out) {
      client::WriteVal(out, "URL", client::ShownText(url_));
      client::WriteVal(out, "Username", client::ShownText(username_));
      if (!access_token_.empty()) client::WriteVal(out, "Access Token", client::MaskedSecret(access_token_));
      if (!refresh_token_.empty()) client::WriteVal(out, "Refresh Token", client::MaskedSecret(refresh_token_));
    });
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

std::optional<cli::Failure> ConfigReview(cli::Context& context, client::RunState& run) {
  auto connection = client::NewSDKClient(context);
  if (!connection) return connection.error();

  const sdk::Context& ctx = connection->ctx;
  const auto variables = ValueOr<sdk::ServerVariables>(ctx, sdk::ContextServerVariables);
  const auto url = variables.find("url");
  const auto& headers = connection->Config().DefaultHeader;
  const auto refresh = headers.find("refresh-token");
  const ConfigReviewFormatter review(
      url == variables.end() ? "" : url->second, ValueOr<std::string>(ctx, client::kRovodaUsername),
      ValueOr<std::string>(ctx, sdk::ContextAccessToken), refresh == headers.end() ? "" : refresh->second);
  return client::PrintResult(context, run, review, "Can't marshal config into JSON");
}

}  // namespace kv::commands

#include "src/commands/config_review.h"

#include <ostream>

#include "sdk/core/json_writer.h"
#include "sdk/core/url.h"
#include "src/client/action.h"
#include "src/client/config/configuration_json_write.h"
#include "src/client/connection/http_client.h"
#include "src/client/connection/sdk_client.h"
#include "src/client/output/print.h"
#include "src/client/formatter/value.h"
#include "src/client/output/text_stream.h"
#include "src/client/output/write_val.h"

namespace kv::commands {
namespace {

// What config review shows of the connection: the server address, the
// signed-in user and, masked, the tokens in use.
class ConfigReviewFormatter final : public client::Formatter {
 public:
  ConfigReviewFormatter(std::string url, std::string username, std::string access_token, std::string refresh_token)
      : url_(sdk::Redacted(url)),
        username_(std::move(username)),
        access_token_(std::move(access_token)),
        refresh_token_(std::move(refresh_token)) {}

  // "url" and "username" always, the tokens when set, in that order;
  // indented by two blanks.
  std::string_view JSONIndent() const override { return "  "; }
  // Written as it is made: a long name is not held again as escaped text.
  sdk::Status WriteJSON(const sdk::JsonTextSink& sink) const override {
    return client::WriteCheckedJSON(JSONIndent(), sink, [this](sdk::JsonWriter& w) { WriteObject(w); });
  }

  void WriteText(std::ostream& out, bool colors) const override {
    WriteLines(out, colors);
    out << '\n';
  }

 private:
  void WriteObject(sdk::JsonWriter& w) const {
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
  }

  // The address comes from a file or the command line, the name from the
  // server: shown with their control characters replaced and invisible
  // format characters escaped, written as they are made; the JSON form
  // keeps them, escaped.
  void WriteLines(std::ostream& out, bool colors) const {
    client::WriteVal(out, "URL", client::formatter::ShownRef{url_}, {}, colors);
    client::WriteVal(out, "Username", client::formatter::ShownRef{username_}, {}, colors);
    if (!access_token_.empty()) client::WriteVal(out, "Access Token", client::MaskedSecret(access_token_), {}, colors);
    if (!refresh_token_.empty()) {
      client::WriteVal(out, "Refresh Token", client::MaskedSecret(refresh_token_), {}, colors);
    }
  }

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
  // Anonymous, review connects with nothing and sends nothing: it shows the
  // alias's address as it is stored, also one no request could be sent to,
  // so that a user can see what to mend. The trusted roots are still read,
  // as every connection reads them, so that a folder that cannot be read
  // is warned of here too; no client is made with them.
  if (run.anonymous) {
    client::ReadRootCAs(run.config_dir, run.seams->logger);
    const ConfigReviewFormatter review(client::ServerAddress(run.current.CurrentAlias().url), "", "", "");
    return client::PrintResult(context, run, review, "Can't marshal config into JSON");
  }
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

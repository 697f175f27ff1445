/*
 * Turns what an operation gathered into an HTTP request, sends it, and stores a downloaded body in
 * a temporary file. prepareRequest settles the content type first, since setBody picks the
 * encoding by it, then adds address, headers and credentials; its result goes to callAPI.
 * DecodeFile works on the answer's side, reached through the decode template. Failures travel back
 * as returned values, and the configuration is the only state kept between calls.
 */
#include "sdk/core/api_client_base.h"

#include <algorithm>

#include "sdk/core/ascii.h"
#include "sdk/core/base64.h"
#include "sdk/core/content_sniff.h"
#include "sdk/core/debug_dump.h"
#include "sdk/core/token_source.h"

namespace sdk::internal {
namespace {

// An upload's file name: the last element of its path once trailing slashes
// are removed ("dir/" and "dir//" give "dir"); a path of slashes only gives
// "/", so the name is never empty for a non-empty path.
std::string BaseName(std::string_view path) {
  const size_t last = path.find_last_not_of('/');
  if (last == std::string_view::npos) return path.empty() ? "" : "/";
  // For "a/b//", last is 2, so path becomes "a/b"; its last slash is at 1 and the name is "b".
  path = path.substr(0, last + 1);
  const size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Matches the type in any case and gives the usual spelling: "" and "BEARER" both become "Bearer".
// A type not listed here keeps the spelling it came with.
std::string TokenTypeText(std::string_view type) {
  const std::string lower = AsciiLower(type);
  if (lower.empty() || lower == "bearer") return "Bearer";
  if (lower == "mac") return "MAC";
  if (lower == "basic") return "Basic";
  return std::string(type);
}

}  // namespace

// The configuration is shared, not copied, so a later change to its host or default headers shows
// in the next request. It must not be null: the methods use it unchecked.
APIClientBase::APIClientBase(std::shared_ptr<Configuration> cfg) : cfg_(std::move(cfg)) {}

Expected<HttpRequest> APIClientBase::prepareRequest(const Context& ctx, const std::string& path,
                                                    const std::string& method, const RequestBody& postBody,
                                                    std::map<std::string, std::string>& headerParams,
                                                    const QueryValues& queryParams, const std::string& formFileName, const std::string& fileName,
                                                    const std::string& fileBytes) const {
  std::optional<std::string> body;

  // Body: its content type is the operation's, else detected (and then sent).
  if (postBody.present()) {
    // A reference into the caller's map: a detected type assigned through it is sent by the header
    // loop below, and stays in the map even if setBody then fails.
    std::string& contentType = headerParams["Content-Type"];
    if (contentType.empty()) contentType = detectContentType(postBody);
    auto buffer = setBody(postBody, contentType);
    if (!buffer) return Unexpected(buffer.error());
    body = std::move(*buffer);
  }

  // A file upload: a multipart form holding the one file.
  if (!fileBytes.empty() && !fileName.empty()) {
    if (body) return Unexpected(Error("Cannot specify postBody and multipart form at the same time."));
    MultipartWriter writer;
    if (auto err = writer.WriteFile(formFileName, BaseName(fileName), fileBytes)) return Unexpected(*err);
    headerParams["Content-Type"] = writer.FormDataContentType();
    // Closing comes before the body is taken, because a multipart form ends with a closing
    // boundary.
    if (auto err = writer.Close()) return Unexpected(*err);
    body = writer.Body();
  }

  // Address, with the configured host and scheme in place of its own, and
  // the operation's query after the address's own.
  auto url = RequestUrl(path, cfg_->Host, cfg_->Scheme, queryParams);
  if (!url) return Unexpected(url.error());

  if (!IsHttpToken(method)) return Unexpected(Error("invalid method \"" + method + "\""));
  HttpRequest request;
  request.Method = method;
  request.URL = std::move(*url);
  request.Body = std::move(body);
  // The limit travels inside the request, as that is all the HTTP client is given.
  request.MaxAnswerBytes = cfg_->MaxAnswerBytes;

  for (const auto& [name, value] : headerParams) request.Header.Set(name, value);
  request.Header.Add("User-Agent", cfg_->UserAgent);

  if (ctx.IsPresent()) {
    request.Ctx = ctx;
    // Two checks: the context may hold no source, or hold a null pointer. The token is asked for
    // anew on each request, and a failure to get one ends the preparation.
    if (const auto* source = ctx.Value<std::shared_ptr<TokenSource>>(ContextOAuth2); source && *source) {
      auto token = (*source)->Token();
      if (!token) return Unexpected(token.error());
      request.Header.Set("Authorization", TokenTypeText(token->TokenType) + " " + token->AccessToken);
    }
    if (const auto* basic = ctx.Value<BasicAuth>(ContextBasicAuth)) {
      request.Header.Set("Authorization", "Basic " + Base64Encode(basic->UserName + ":" + basic->Password));
    }
    if (const auto* token = ctx.Value<std::string>(ContextAccessToken)) {
      request.Header.Add("Authorization", "Bearer " + *token);
    }
  }

  for (const auto& [name, value] : cfg_->DefaultHeader) request.Header.Add(name, value);

  // Nothing that could split a header line goes out.
  for (const auto& field : request.Header.Fields()) {
    // Runs after the last header is added, so it also covers tokens and default headers. A header
    // added below this loop would go out unchecked.
    bool bad = HasLineBreakOrNul(field.name) || std::any_of(field.values.begin(), field.values.end(),
                                                            [](const auto& v) { return HasLineBreakOrNul(v); });
    if (bad) return Unexpected(Error("invalid header field \"" + field.name + "\": CR, LF or NUL not allowed"));
  }
  return request;
}

// An error here means no answer came, and the response is then null. The status code is not looked
// at: a 404 returns its response with no error.
CallResult APIClientBase::callAPI(const HttpRequest& request) const {
  if (cfg_->Debug) WriteDebugLog(DumpRequest(request));
  const auto& client = cfg_->HTTPClient ? cfg_->HTTPClient : DefaultHttpClient();
  auto answer = client->Do(request);
  if (!answer) return {nullptr, answer.error()};
  auto response = std::make_shared<HttpResponse>(std::move(*answer));
  if (cfg_->Debug) WriteDebugLog(DumpResponse(*response));
  return {std::move(response), std::nullopt};
}

Expected<std::string> setBody(const RequestBody& body, std::string_view contentType) {
  std::string buffer;
  switch (body.kind()) {
    case RequestBody::Kind::File: {
      if (!body.file() || !body.file()->IsOpen()) return Unexpected(Error("read of closed file"));
      auto rest = body.file()->ReadAll();
      if (!rest) return Unexpected(rest.error());
      buffer = std::move(*rest);
      break;
    }
    case RequestBody::Kind::Bytes:
    case RequestBody::Kind::Text:
      buffer = body.data();
      break;
    case RequestBody::Kind::Null:
    case RequestBody::Kind::Json:
    case RequestBody::Kind::Scalar:
      if (IsJSONContentType(contentType)) {
        auto json = body.WriteJSON();
        if (!json) return Unexpected(json.error());
        buffer = std::move(*json);
        buffer += '\n';
      } else if (IsXMLContentType(contentType) && body.kind() != RequestBody::Kind::Null) {
        // XML is built from the value's JSON form. A Null body is kept out of this branch, so with
        // an XML type it ends in the error below.
        auto json = body.WriteJSON();
        if (!json) return Unexpected(json.error());
        auto xml = JsonToXml(*json, "xml");
        if (!xml) return Unexpected(xml.error());
        buffer = std::move(*xml);
      }
      break;
    case RequestBody::Kind::Absent:
      break;
  }
  // An empty buffer is refused for every kind: an empty text or file, an absent body, or a value
  // whose content type is neither JSON nor XML.
  if (buffer.empty()) return Unexpected(Error("Invalid body type " + std::string(contentType) + "\n"));
  return buffer;
}

std::string detectContentType(const RequestBody& body) {
  switch (body.kind()) {
    case RequestBody::Kind::Text:
    case RequestBody::Kind::Scalar:
      return "text/plain; charset=utf-8";
    case RequestBody::Kind::Bytes:
      return SniffContentType(body.data());
    default:
      // This type has to satisfy IsJSONContentType, or setBody would write nothing for Null and
      // Json bodies.
      return "application/json; charset=utf-8";
  }
}

Status DecodeFile(std::shared_ptr<File>& target, std::string_view body, std::string_view folder) {
  auto file = File::CreateTemp("HttpClientFile", folder);
  if (!file) return file.error();
  auto shared = std::make_shared<File>(std::move(*file));
  if (auto err = shared->WriteAll(body)) {
    // The partly written file is handed over along with the error, so the caller can still find it
    // by name and remove it. When creation fails, target is left as it was.
    target = shared;
    return err;
  }
  // Rewound so that the first read starts at the body's beginning. This must precede the move
  // below, which empties shared; target receives the file even if rewinding fails.
  auto err = shared->Rewind();
  target = std::move(shared);
  return err;
}

}  // namespace sdk::internal

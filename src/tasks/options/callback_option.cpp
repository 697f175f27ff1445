/*
 * Turns one `type:path` text into a callback ready to send. The text is cut, the type checked and
 * the language taken from the extension before the file is touched, and each step returns its
 * error at once. The callback is filled only after everything has passed, so a caller never gets a
 * partial one. GetCallbacks later hands out the list collected while the options were parsed.
 */
#include "src/tasks/options/callback_option.h"

#include <algorithm>
#include <cstring>

#include "sdk/core/ascii.h"
#include "sdk/core/text_classes.h"
#include "src/client/config/regular_file.h"

namespace kv::tasks {
namespace {

constexpr std::string_view kFormatError = "wrong callback format, should be `type:./path/to/file`";
constexpr std::string_view kLanguageError = "can't determine the script language";

// `error` is an errno value put into words by strerror, as in "open ./a.js: No such file or
// directory".
std::string SystemError(std::string_view what, std::string_view path, int error) {
  return std::string(what) + " " + std::string(path) + ": " + std::strerror(error);
}

bool IsUtf8(std::string_view text) {
  while (!text.empty()) {
    // The length of the valid character at the front, or 0 for an invalid sequence. Returning on 0
    // also keeps the loop finite, since nothing would be removed. Empty text counts as valid.
    size_t length = sdk::ValidUtf8Length(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

// This option's wording of a failure to read its script.
std::string ReadFailureText(const std::string& path, const client::RegularFileFailure& failure) {
  using Step = client::RegularFileFailure::Step;
  switch (failure.step) {
    case Step::kOpen:
      return SystemError("open", path, failure.error);
    case Step::kStat:
      return SystemError("stat", path, failure.error);
    case Step::kRead:
      return SystemError("read", path, failure.error);
    case Step::kTooLarge:
      return "read " + path + ": the file is too large";
    case Step::kNotRegular:
    case Step::kOtherOwner:  // not asked of a script: any owner's may be read
      break;
  }
  return "read " + path + ": not a regular file";
}

// The whole content of the regular file at `path`, which must be UTF-8 text.
sdk::Expected<std::string> ReadScript(const std::string& path) {
  auto content = client::ReadRegularFileRaw(path);
  if (!content) return sdk::Unexpected(ReadFailureText(path, content.error()));
  // The script travels in a JSON body: invalid bytes would reach the server
  // replaced, without a word.
  if (!IsUtf8(*content)) return sdk::Unexpected("read " + path + ": not valid UTF-8 text");
  return std::move(*content);
}

}  // namespace

const std::vector<std::string>& CallbackTypes() {
  static const std::vector<std::string> kTypes{"filter", "after_result_received", "before_task_executed",
                                               "after_task_executed"};
  return kTypes;
}

std::string CallbackTypesText() {
  std::string text;
  // The blank goes in front of each type but the first, so the text starts "[filter
  // after_result_received".
  for (const auto& type : CallbackTypes()) text += (text.empty() ? "" : " ") + type;
  return "[" + text + "]";
}

sdk::Expected<std::string> GetCallbackLanguage(std::string_view path) {
  const std::string lower = sdk::AsciiLower(path);
  size_t dot = lower.rfind('.');
  // A "/" after the last dot means that the dot belongs to a directory: "./run" and
  // "./scripts.d/run" have no extension, while "./Run.JS" gives ".js".
  if (dot == std::string::npos || lower.find('/', dot) != std::string::npos) {
    return sdk::Unexpected(std::string(kLanguageError));
  }
  std::string_view extension = std::string_view(lower).substr(dot);
  if (extension == ".js" || extension == ".cjs") return std::string("javascript");
  if (extension == ".py") return std::string("python");
  return sdk::Unexpected(std::string(kLanguageError));
}

sdk::Expected<sdk::TaskCallback> ReadCallback(std::string_view value) {
  // Only the first colon cuts, so "filter:./a:b.js" gives the type "filter" and the path
  // "./a:b.js".
  size_t colon = value.find(':');
  if (colon == std::string_view::npos) return sdk::Unexpected(std::string(kFormatError));
  std::string type(value.substr(0, colon));
  std::string path(value.substr(colon + 1));
  // Both calls return the same static vector, so the two iterators compared here belong to one
  // container.
  if (std::ranges::find(CallbackTypes(), type) == CallbackTypes().end()) {
    return sdk::Unexpected("wrong callback type, should be one of " + CallbackTypesText());
  }
  auto language = GetCallbackLanguage(path);
  if (!language) return sdk::Unexpected(language.error());
  auto script = ReadScript(path);
  if (!script) return sdk::Unexpected(script.error());
  sdk::TaskCallback callback;
  callback.SetType(std::move(type));
  callback.SetLanguage(std::move(*language));
  callback.SetScript(std::move(*script));
  return callback;
}

std::optional<Callbacks> GetCallbacks(const cli::Context& context, cli::Flag<Callbacks> option) {
  if (!context.IsSet(option)) return std::nullopt;
  return context.Get(option);
}

}  // namespace kv::tasks

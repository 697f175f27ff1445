// The callback option of a task: each value "type:./path/to/script" names a
// callback type and a local script whose whole content is sent as the
// callback's script. Values are read while the options are parsed, so a bad
// value ends the command before its action, like any rejected option value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/error.h"
#include "sdk/model_task_callback.h"
#include "src/cli/context.h"

namespace kv::tasks {

// The value the callback option holds: the callbacks in the order given.
using Callbacks = std::vector<sdk::TaskCallback>;

// "filter", "after_result_received", "before_task_executed",
// "after_task_executed".
const std::vector<std::string>& CallbackTypes();
// The types in square brackets separated by blanks, for messages and help.
std::string CallbackTypesText();

// By the extension of the lower-cased path (from its last "." when no "/"
// follows it): .js and .cjs give "javascript", .py "python"; anything else
// is the language error.
sdk::Expected<std::string> GetCallbackLanguage(std::string_view path);

// One value of the option: cut at its first ":", the type checked, then the
// language, then the file read (a regular file holding UTF-8 text).
sdk::Expected<sdk::TaskCallback> ReadCallback(std::string_view value);

// The callbacks of this run given through `option` (flag::kCallback);
// absent when the option is not given.
std::optional<Callbacks> GetCallbacks(const cli::Context& context, cli::Flag<Callbacks> option);

}  // namespace kv::tasks

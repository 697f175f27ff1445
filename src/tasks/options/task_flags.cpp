#include "src/tasks/options/task_flags.h"

#include <any>
#include <string>

#include "src/tasks/options/callback_option.h"

namespace kv::tasks {
namespace {

cli::Option Metadata(std::string_view name, std::vector<std::string> aliases, std::string what) {
  return {.name = std::string(name),
          .aliases = std::move(aliases),
          .usage = "set metadata on the " + what + ". Format is `key=value`. ",
          .category = "METADATA",
          .kind = cli::TextListKind{}};
}

// Reads one callback value and appends it to those of the earlier values.
sdk::Expected<std::any> CollectCallback(std::string_view text, const std::any& so_far) {
  auto callback = ReadCallback(text);
  if (!callback) return sdk::Unexpected(callback.error());
  const auto* earlier = std::any_cast<Callbacks>(&so_far);
  Callbacks callbacks = earlier ? *earlier : Callbacks{};
  callbacks.push_back(std::move(*callback));
  return std::any(std::move(callbacks));
}

}  // namespace

std::vector<cli::Option> OptionFlags() {
  const std::string category = "OPTIONS";
  return {
      {.name = std::string(flag::kPriority),
       .usage = "task priority [0..9]",
       .category = category,
       .kind = cli::Int64Kind{}},
      {.name = std::string(flag::kRecursive),
       .aliases = {"R"},
       .usage = "copy directories recursively",
       .category = category,
       .kind = cli::BoolKind{}},
      {.name = std::string(flag::kContextUid),
       .aliases = {"uid"},
       .usage = "perform copy in specific UID",
       .default_text = "unset",
       .category = category,
       .kind = cli::Int64Kind{}},
      {.name = std::string(flag::kContextGid),
       .aliases = {"gid"},
       .usage = "perform copy in specific GID",
       .default_text = "unset",
       .category = category,
       .kind = cli::Int64Kind{}},
      {.name = std::string(flag::kWorkingDir),
       .aliases = {"wd"},
       .usage = "set working directory",
       .category = category},
      {.name = std::string(flag::kIgnoreHidden),
       .usage = "ignore hidden files and folders, starting with <dot>",
       .category = category,
       .kind = cli::BoolKind{}},
      {.name = std::string(flag::kParallel),
       .usage = "maximum number of process for mover",
       .default_text = "1",
       .category = category,
       .kind = cli::Int64Kind{}},
      {.name = std::string(flag::kOverwrite),
       .usage = "overwrite existing entries",
       .category = category,
       .kind = cli::BoolKind{}},
  };
}

std::vector<cli::Option> MetadataFlags() {
  return {Metadata(flag::kTaskMd, {}, "task"), Metadata(flag::kFilesMd, {}, "files")};
}

cli::Option TriggerMetadataFlag() { return Metadata(flag::kTriggerMd, {"md"}, "trigger"); }

cli::Option CallbackFlag() {
  return {.name = std::string(flag::kCallback),
          .usage = "add callback. Format is `type:./path/to/file`\t(accepts multiple inputs)",
          .category = "CALLBACKS",
          .kind = cli::CustomKind{.parse = CollectCallback}};
}

}  // namespace kv::tasks

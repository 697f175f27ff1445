#include "src/commands/task_flags.h"

#include <any>

namespace kv::commands {
namespace {

cli::Option Metadata(std::string name, std::vector<std::string> aliases, std::string what) {
  return {.name = std::move(name),
          .aliases = std::move(aliases),
          .usage = "set metadata on the " + what + ". Format is `key=value`. ",
          .category = "METADATA",
          .kind = cli::TextListKind{}};
}

}  // namespace

const std::vector<std::string>& CallbackTypes() {
  static const std::vector<std::string> kTypes{"filter", "after_result_received", "before_task_executed",
                                               "after_task_executed"};
  return kTypes;
}

std::vector<cli::Option> OptionFlags() {
  const std::string category = "OPTIONS";
  return {
      {.name = "priority", .usage = "task priority [0..9]", .category = category, .kind = cli::IntKind{}},
      {.name = "recursive",
       .aliases = {"R"},
       .usage = "copy directories recursively",
       .category = category,
       .kind = cli::BoolKind{}},
      {.name = "context-uid",
       .aliases = {"uid"},
       .usage = "perform copy in specific UID",
       .default_text = "unset",
       .category = category,
       .kind = cli::Int64Kind{}},
      {.name = "context-gid",
       .aliases = {"gid"},
       .usage = "perform copy in specific GID",
       .default_text = "unset",
       .category = category,
       .kind = cli::Int64Kind{}},
      {.name = "working-dir", .aliases = {"wd"}, .usage = "set working directory", .category = category},
      {.name = "ignore-hidden",
       .usage = "ignore hidden files and folders, starting with <dot>",
       .category = category,
       .kind = cli::BoolKind{}},
      {.name = "parallel",
       .usage = "maximum number of process for mover",
       .default_text = "1",
       .category = category,
       .kind = cli::IntKind{}},
      {.name = "overwrite", .usage = "overwrite existing entries", .category = category, .kind = cli::BoolKind{}},
  };
}

std::vector<cli::Option> MetadataFlags() {
  return {Metadata("task-md", {}, "task"), Metadata("files-md", {}, "files")};
}

cli::Option CallbackFlag() {
  // Until callbacks are read from their files, the values are collected as
  // written.
  auto collect = [](std::string_view text, const std::any& so_far) -> sdk::Expected<std::any> {
    const auto* earlier = std::any_cast<std::vector<std::string>>(&so_far);
    std::vector<std::string> values = earlier ? *earlier : std::vector<std::string>{};
    values.emplace_back(text);
    return std::any(std::move(values));
  };
  return {.name = "callback",
          .usage = "add callback. Format is `type:./path/to/file`\t(accepts multiple inputs)",
          .category = "CALLBACKS",
          .kind = cli::CustomKind{.parse = collect}};
}

std::vector<cli::Option> RunFlags() {
  const std::string category = "EXECUTION";
  return {
      {.name = "defer",
       .usage = "when requesting the run of the task, will defer it for later with an unique ID",
       .category = category,
       .kind = cli::BoolKind{}},
      {.name = "progress",
       .usage = "when running the task, display live progress",
       .category = category,
       .kind = cli::BoolKind{true}},
      {.name = "processed-nodes",
       .usage = "display the processed nodes. One of (none, `error`, all)",
       .category = category,
       .kind = cli::TextKind{"error"}},
      Metadata("trigger-md", {"md"}, "trigger"),
  };
}

}  // namespace kv::commands

/*
 * Builds the option definitions the task commands share from the handles in the header. The
 * metadata options come from one helper and differ only in name, aliases and a word of usage.
 * Callback values pass through a collector that reads each script during parsing. The priority
 * range is not tested here but in GetOptions.
 */
#include "src/tasks/options/task_flags.h"

#include <string>

namespace kv::tasks {
namespace {

cli::Option Metadata(cli::Flag<std::vector<std::string>> handle, std::vector<std::string> aliases, std::string what) {
  return handle.Define({.aliases = std::move(aliases),
                      .usage = "set metadata on the " + what + ". Format is `key=value`. ",
                      .category = "METADATA"});
}

// Reads one callback value and appends it to those of the earlier values.
sdk::Status CollectCallback(std::string_view text, Callbacks& callbacks) {
  // On failure nothing is appended, so the callbacks collected earlier stay as they were while the
  // error rejects this value.
  auto callback = ReadCallback(text);
  if (!callback) return std::move(callback.error());
  callbacks.push_back(std::move(*callback));
  return std::nullopt;
}

}  // namespace

std::vector<cli::Option> OptionFlags() {
  const std::string category = "OPTIONS";
  const TaskOptionFlags& flags = flag::kTaskOptions;
  // The default_text entries are wording only: GetOptions fills a member just for an option that
  // is set, so without parallel no 1 is sent.
  return {
      flags.priority.Define({.usage = "task priority [0..9]", .category = category}),
      flags.recursive.Define({.aliases = {"R"}, .usage = "copy directories recursively", .category = category}),
      flags.context_uid.Define({.aliases = {"uid"},
                                .usage = "perform copy in specific UID",
                                .default_text = "unset",
                                .category = category}),
      flags.context_gid.Define({.aliases = {"gid"},
                                .usage = "perform copy in specific GID",
                                .default_text = "unset",
                                .category = category}),
      flags.working_dir.Define({.aliases = {"wd"}, .usage = "set working directory", .category = category}),
      flags.ignore_hidden.Define(
          {.usage = "ignore hidden files and folders, starting with <dot>", .category = category}),
      flags.parallel.Define(
          {.usage = "maximum number of process for mover", .default_text = "1", .category = category}),
      flags.overwrite.Define({.usage = "overwrite existing entries", .category = category}),
  };
}

std::vector<cli::Option> MetadataFlags() {
  return {Metadata(flag::kTaskMd, {}, "task"), Metadata(flag::kFilesMd, {}, "files")};
}

// The alias also counts for stored defaults: items kept under "md" are merged as those under
// "trigger-md" are.
cli::Option TriggerMetadataFlag() { return Metadata(flag::kTriggerMd, {"md"}, "trigger"); }

cli::Option CallbackFlag() {
  // The collector makes this an option of the program's own kind, which is why StoredText refuses
  // a stored default for it.
  return flag::kCallback.Define(
      {.usage = "add callback. Format is `type:./path/to/file`\t(accepts multiple inputs)", .category = "CALLBACKS"},
      CollectCallback);
}

}  // namespace kv::tasks

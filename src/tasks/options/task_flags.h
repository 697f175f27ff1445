// The options of a task that copy, move and task run share: the task's
// options for the mover, its metadata and its callbacks. Each option name has
// one constant, used where the option is defined and wherever it is read.
#pragma once

#include <string_view>
#include <vector>

#include "src/cli/option.h"

namespace kv::tasks {

namespace flag {
inline constexpr std::string_view kPriority = "priority";
inline constexpr std::string_view kRecursive = "recursive";
inline constexpr std::string_view kContextUid = "context-uid";
inline constexpr std::string_view kContextGid = "context-gid";
inline constexpr std::string_view kWorkingDir = "working-dir";
inline constexpr std::string_view kIgnoreHidden = "ignore-hidden";
inline constexpr std::string_view kParallel = "parallel";
inline constexpr std::string_view kOverwrite = "overwrite";
inline constexpr std::string_view kTaskMd = "task-md";
inline constexpr std::string_view kFilesMd = "files-md";
inline constexpr std::string_view kTriggerMd = "trigger-md";
inline constexpr std::string_view kCallback = "callback";
}  // namespace flag

// priority, recursive, context-uid, context-gid, working-dir, ignore-hidden,
// parallel, overwrite (category OPTIONS). The integer options hold 64 bits,
// so an out-of-range priority reaches the range test rather than failing as
// a usage error.
std::vector<cli::Option> OptionFlags();
// task-md, files-md (category METADATA).
std::vector<cli::Option> MetadataFlags();
// trigger-md, alias md (category METADATA): metadata of one run.
cli::Option TriggerMetadataFlag();
// callback (category CALLBACKS): every value names a script file, read while
// the options are parsed (see callback_option.h).
cli::Option CallbackFlag();

}  // namespace kv::tasks

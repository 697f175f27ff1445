// The options of a task that copy, move and task run share: the task's
// options for the mover, its metadata and its callbacks. Each option has one
// handle, used where the option is defined and wherever it is read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/cli/option.h"
#include "src/tasks/options/callback_option.h"

namespace kv::tasks {

// The handles of the task's options for the mover: OptionFlags() defines
// them and GetOptions (task_options.h) reads them.
struct TaskOptionFlags {
  cli::Flag<std::int64_t> priority{"priority"};
  cli::Flag<bool> recursive{"recursive"};
  cli::Flag<std::int64_t> context_uid{"context-uid"};
  cli::Flag<std::int64_t> context_gid{"context-gid"};
  cli::Flag<std::string> working_dir{"working-dir"};
  cli::Flag<bool> ignore_hidden{"ignore-hidden"};
  cli::Flag<std::int64_t> parallel{"parallel"};
  cli::Flag<bool> overwrite{"overwrite"};
};

namespace flag {
inline constexpr TaskOptionFlags kTaskOptions{};
inline constexpr cli::Flag<std::vector<std::string>> kTaskMd{"task-md"};
inline constexpr cli::Flag<std::vector<std::string>> kFilesMd{"files-md"};
inline constexpr cli::Flag<std::vector<std::string>> kTriggerMd{"trigger-md"};
inline constexpr cli::Flag<Callbacks> kCallback{"callback"};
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

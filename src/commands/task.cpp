/*
 * Builds the "task" command tree and adds it to the app. Each subcommand pairs its help text and
 * options with an action function wrapped by client::WithRunState, since the actions take a run
 * state besides the context. Nothing connects to the server here; that happens inside the actions
 * once one of them is run.
 */
#include "src/commands/task.h"

#include <string>

#include "src/client/action.h"
#include "src/commands/task_list.h"
#include "src/commands/task_list_exec.h"
#include "src/commands/task_processed.h"
#include "src/commands/task_run.h"
#include "src/commands/task_status.h"
#include "src/tasks/options/run_flags.h"

namespace kv::commands {

void SetupTask(cli::App& app) {
  cli::Command list{
      .name = "list",
      .usage = "list all tasks",
      .options = {flag::kAll.Define({.aliases = {"a"}, .usage = "for admin only, display all tasks", .hidden = true})},
      .max_args = 0,
      .action = client::WithRunState(TasksList)};
  // max_args sets just the upper limit. A missing or empty TASKID is caught by TaskExecList
  // itself, and the other actions that take an id check theirs in the same way.
  cli::Command list_exec{.name = "list-exec",
                         .usage = "list tasks executions",
                         .usage_text = "kv task list-exec TASKID",
                         .max_args = 1,
                         .action = client::WithRunState(TaskExecList)};
  cli::Command run{.name = "run",
                   .usage = "run a task",
                   .usage_text = "kv task run [command options] TASKID | DEFERID",
                   .description = "Run a task. If providing a DEFERID, the `--anonymous` global option is recommended",
                   .options = tasks::RunFlags(),
                   .max_args = 1,
                   .action = client::WithRunState(TaskRun)};
  // The processed-nodes flag is defined anew for each command, here with "error" as its second
  // argument and below, for processed, with "all". Keep that argument in step with the value in
  // backticks in the usage text.
  cli::Command status{.name = "status",
                      .usage = "get status of a task",
                      .usage_text = "kv task status [command options] EXECUTIONID | TASKID",
                      .options = {tasks::flag::kProgress.Define({.usage = "display live progress"}),
                                  tasks::flag::kProcessedNodes.Define(
                                      {.usage = "display the processed nodes. One of (none, `error`, all)"}, "error")},
                      .max_args = 1,
                      .action = client::WithRunState(TaskStatus)};
  cli::Command processed{.name = "processed",
                         .usage = "get list of processed nodes",
                         .usage_text = "kv task processed [command options] EXECUTIONID | TASKID",
                         .options = {tasks::flag::kProcessedNodes.Define(
                             {.usage = "filter the processed nodes. One of (error, `all`)"}, "all")},
                         .max_args = 1,
                         .action = client::WithRunState(TaskProcessedNodes)};
  // The local commands are moved from here, so they must not be used after this statement.
  app.commands.push_back(
      {.name = "task",
       .commands = {std::move(list), std::move(list_exec), std::move(run), std::move(status), std::move(processed)}});
}

}  // namespace kv::commands

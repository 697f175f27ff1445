// One task as labelled lines, or as its JSON form.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "sdk/model_task.h"
#include "src/client/output/print.h"

namespace kv::tasks {

// The fatal message when a task or an execution cannot be written as JSON.
inline constexpr std::string_view kMarshalTaskFailure = "Can't marshal task into JSON";

// "Task ID", "Name", "Comment", "Created by" and, only for a task with a last
// execution, "Last Status". Server texts are made printable. Without
// `colors`, without SGR sequences.
void WriteTaskLines(std::ostream& out, const sdk::Task& task, bool colors = true);

class TaskFormatter final : public client::Formatter {
 public:
  explicit TaskFormatter(sdk::Task task) : task_(std::move(task)) {}

  // The task's JSON form, one blank of indent per level, and a line break.
  sdk::Status WriteJSON(const sdk::JsonTextSink& sink) const override;
  // The lines written as they are made, then a line break.
  void WriteText(std::ostream& out, bool colors) const override;

 private:
  sdk::Task task_;
};

}  // namespace kv::tasks

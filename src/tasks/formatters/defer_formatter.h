// The id of a deferred run.
#pragma once

#include <ostream>
#include <string>

#include "src/client/output/print.h"

namespace kv::tasks {

class DeferFormatter final : public client::Formatter {
 public:
  explicit DeferFormatter(std::string id) : id_(std::move(id)) {}

  // {"defer_id": id}, one blank of indent, and a line break. Cannot fail.
  sdk::Status WriteJSON(const sdk::JsonTextSink& sink) const override;
  // The labelled line "Defer ID".
  // The line written as it is made, then a line break.
  void WriteText(std::ostream& out, bool colors) const override;

 private:
  std::string id_;
};

}  // namespace kv::tasks

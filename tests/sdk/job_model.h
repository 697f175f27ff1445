// A small record written the way generated models are, for the core's tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/core/json_reader.h"
#include "sdk/core/json_writer.h"
#include "sdk/core/model_support.h"

namespace sdk::internal::testing_models {

// Both fields are optional so that an absent member stays distinct from an empty or zero one; a
// Job with neither set is written as {}.
struct Job {
  std::optional<std::string> id;
  std::optional<int32_t> progress;
  friend void ReadJSON(JsonReader& r, Job& m) {
    // The order here must match the case numbers below: MatchKey's result is the position in this
    // array.
    static constexpr std::string_view keys[] = {"id", "progress"};
    if (!r.BeginObject()) return;
    std::string key;
    while (r.NextMember(key)) {
      switch (MatchKey(key, keys)) {
        case 0:
          ReadOptional(r, m.id, "Job.id");
          break;
        case 1:
          ReadOptional(r, m.progress, "Job.progress");
          break;
        default:
          // An unknown member's value still has to be consumed before NextMember can go on to the
          // next key.
          r.SkipValue();
      }
    }
  }
  friend void WriteJSON(JsonWriter& w, const Job& m) {
    w.BeginObject();
    if (m.id) {
      w.Key("id");
      WriteValue(w, *m.id);
    }
    if (m.progress) {
      w.Key("progress");
      WriteValue(w, *m.progress);
    }
    w.EndObject();
  }
};

}  // namespace sdk::internal::testing_models

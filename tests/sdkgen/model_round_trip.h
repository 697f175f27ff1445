// A model read from a JSON fixture and written back, for the model tests'
// fixture tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/error.h"
#include "sdk/core/model_support.h"

namespace kvtest {

struct ReadBack {
  sdk::Status status;  // what reading reported
  std::string json;    // the model's JSON form after reading
};

template <class M>
ReadBack ReadAndWrite(std::string_view input) {
  M model;
  ReadBack out{sdk::UnmarshalJSON(input, model), ""};
  auto json = model.MarshalJSON();
  out.json = json ? *json : "<unwritable: " + json.error().Text() + ">";
  return out;
}

// One record of a table: a fixture holding every key (scrambled, one in
// other letter case), what it is written back as (the keys in byte order),
// and the fields that are 32 bits wide.
struct ModelCase {
  std::string name;
  ReadBack (*read)(std::string_view);
  std::string input;
  std::string output;
  std::vector<std::string> narrow;  // the 32-bit fields (lists of 32-bit integers included)
};

}  // namespace kvtest

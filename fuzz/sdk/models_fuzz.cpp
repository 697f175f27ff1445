// A server's answer read into a generated model: the input's first byte
// picks the model (its index in SDK_FOR_EACH_MODEL, modulo their number), the
// rest is the body. It is read as JSON and as the JSON form of an XML answer.
// Whatever was read is written; the written text must read back without
// error and be written the same again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "sdk/all_models.h"
#include "sdk/core/json_reader.h"
#include "sdk/core/model_support.h"

namespace {

// A one-of is read whole by its own UnmarshalJSON; every other model through
// the shared reader.
template <class M>
sdk::Status Read(std::string_view json, M& model, sdk::JsonOrigin origin) {
  if constexpr (requires { model.UnmarshalJSON(json, origin); }) {
    return model.UnmarshalJSON(json, origin);
  } else {
    return sdk::UnmarshalJSON(json, model, origin);
  }
}

template <class M>
void RoundTrip(std::string_view body, sdk::JsonOrigin origin) {
  M model;
  // A refused body leaves the model as it was; one partly read keeps what
  // was read. Either is written.
  (void)Read(body, model, origin);
  const sdk::Expected<std::string> written = model.MarshalJSON();
  FUZZ_CHECK(written.has_value());  // a value read can be written
  if (written->empty()) return;     // a one-of that holds no member
  M again;
  FUZZ_CHECK(!Read(*written, again, sdk::JsonOrigin::kJson));
  const sdk::Expected<std::string> rewritten = again.MarshalJSON();
  FUZZ_CHECK(rewritten.has_value() && *rewritten == *written);
}

template <class M>
void Fuzz(std::string_view body) {
  RoundTrip<M>(body, sdk::JsonOrigin::kJson);
  RoundTrip<M>(body, sdk::JsonOrigin::kXml);
}

using Entry = void (*)(std::string_view);

#define SDK_FUZZ_MODEL_ENTRY(Name) &Fuzz<sdk::Name>,
constexpr Entry kModels[] = {SDK_FOR_EACH_MODEL(SDK_FUZZ_MODEL_ENTRY)};
#undef SDK_FUZZ_MODEL_ENTRY

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t pick = data[0] % std::size(kModels);
  kModels[pick](std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}

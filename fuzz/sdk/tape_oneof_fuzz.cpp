// Any bytes as the answer of device detection, read into both of its
// results (the drives' and the libraries'), each either a job status or a
// device list. Checks that a result holds exactly one member when reading
// succeeds and none when it fails, that the member held is what the body
// reads as on its own, and that the written form reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "sdk/core/model_support.h"
#include "sdk/model_active_job_status.h"
#include "sdk/model_tape_drive_device_collection_or_active_job_status.h"
#include "sdk/model_tape_library_device_collection_or_active_job_status.h"

namespace {

// The JSON form of body read on its own as M; "" when that is an error.
template <class M>
std::string AloneAs(std::string_view body, sdk::JsonOrigin origin) {
  M model;
  if (sdk::UnmarshalJSON(body, model, origin)) return "";
  const sdk::Expected<std::string> json = model.MarshalJSON();
  FUZZ_CHECK(json.has_value());
  return *json;
}

template <class Result, class List>
void Check(std::string_view body, sdk::JsonOrigin origin) {
  Result result;
  const sdk::Status status = result.UnmarshalJSON(body, origin);
  const bool job = result.HasActiveJobStatus();
  const bool list = result.GetActualInstance().index() == 2;
  if (status) {
    FUZZ_CHECK(!job && !list);
    FUZZ_CHECK(result.MarshalJSON() == std::string());
    return;
  }
  FUZZ_CHECK(job != list);
  const sdk::Expected<std::string> written = result.MarshalJSON();
  FUZZ_CHECK(written.has_value() && !written->empty());
  FUZZ_CHECK(*written == (job ? AloneAs<sdk::ActiveJobStatus>(body, origin) : AloneAs<List>(body, origin)));

  Result again;
  FUZZ_CHECK(!again.UnmarshalJSON(*written));
  FUZZ_CHECK(again.HasActiveJobStatus() == job);
  FUZZ_CHECK(again.MarshalJSON() == *written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  for (const sdk::JsonOrigin origin : {sdk::JsonOrigin::kJson, sdk::JsonOrigin::kXml}) {
    Check<sdk::TapeDriveDeviceCollectionOrActiveJobStatus, sdk::TapeDriveDeviceCollection>(body, origin);
    Check<sdk::TapeLibraryDeviceCollectionOrActiveJobStatus, sdk::TapeLibraryDeviceCollection>(body, origin);
  }
  return 0;
}

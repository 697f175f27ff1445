#include "src/client/connection/device_flow_prompt.h"

#include "sdk/core/json_writer.h"
#include "src/utils/logger.h"

namespace kv::client {

sdk::Expected<std::string> VerificationCodeFormatter::JSON() const {
  sdk::JsonWriter w;
  w.BeginObject();
  w.Key("user_code");
  w.String(user_code_);
  w.Key("verification_uri");
  w.String(verification_uri_);
  w.EndObject();
  if (!w.Ok()) return sdk::Unexpected(*w.Error());
  return w.Take();
}

// Both come from the server and are shown as every message is
// (ScreenMessage): an address's password masked, a huge one cut to an
// excerpt; an invisible format character is shown escaped, so the address
// cannot read as another one.
std::string VerificationCodeFormatter::String() const {
  return "Open " + ScreenMessage(verification_uri_) + " in a browser and type " + ScreenMessage(user_code_);
}

}  // namespace kv::client

// What the device flow shows the user: the address to open and the code to
// type there.
#pragma once

#include <string>
#include <utility>

#include "sdk/core/error.h"
#include "src/client/output/print.h"

namespace kv::client {

// The prompt: "Open <address> in a browser and type <code>", both quoted as
// a message quotes them (the address's password masked, a huge text cut to
// an excerpt), or as JSON {"user_code": ..., "verification_uri": ...}
// indented by one blank, both whole.
class VerificationCodeFormatter final : public TextFormatter {
 public:
  VerificationCodeFormatter(std::string verification_uri, std::string user_code)
      : verification_uri_(std::move(verification_uri)), user_code_(std::move(user_code)) {}

  sdk::Expected<std::string> JSON() const override;
  std::string String() const override;

 private:
  std::string verification_uri_;
  std::string user_code_;
};

}  // namespace kv::client

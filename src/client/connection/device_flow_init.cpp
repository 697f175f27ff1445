#include "src/client/connection/device_flow_init.h"

namespace kv::client {

sdk::Expected<DeviceFlowTokens> InitDeviceFlow(const DeviceFlowRun& run, const DeviceFlowAliasConfiguration& settings,
                                               SessionFile& file) {
  std::optional<StoredSession> session;
  if (run.persist_session && !run.persist_session_renew) {
    auto stored = file.Read(run.seams.clock->Now());
    if (stored) {
      session = std::move(*stored);
    } else if (stored.error().refused) {
      return sdk::Unexpected(std::move(stored.error().error));
    } else {
      run.seams.logger.Warning("Can't load session", {{"error", stored.error().Text()}});
    }
  } else {
    // Not read, the stored session is still the one a failed authorisation
    // (or the reset after a refusal) removes, if it stays until then.
    file.Look();
  }
  const bool reused = session.has_value();
  if (!reused) {
    auto fresh = GetAccessTokenFromDeviceFlow(run, settings);
    if (fresh) {
      session = std::move(*fresh);
    } else {
      run.seams.logger.Warning("Can't generate access token", {{"error", fresh.error().Text()}});
    }
  }
  if (run.persist_session) {
    // A session in use is written again as it was read, to the file it was
    // read from (a credential file is always left 0600); a new one is
    // stored, and a failed authorisation removes the stored one.
    const sdk::Status error = reused ? file.WriteBack() : file.Save(session);
    if (error) run.seams.logger.Warning("Can't persist session", {{"error", error->Text()}});
  }
  if (!session) return DeviceFlowTokens{};
  return DeviceFlowTokens{session->access_token, session->refresh_token};
}

}  // namespace kv::client

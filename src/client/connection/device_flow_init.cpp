#include "src/client/connection/device_flow_init.h"

namespace kv::client {

sdk::Expected<DeviceFlowTokens> InitDeviceFlow(const DeviceFlowRun& run, const DeviceFlowAliasConfiguration& settings) {
  std::optional<LoadedSession> loaded;
  if (run.persist_session && !run.persist_session_renew) {
    auto stored = GetSessionForDeviceFlow(run.config_dir, settings, run.seams.clock->Now());
    if (stored) {
      loaded = std::move(*stored);
    } else if (stored.error().refused) {
      return sdk::Unexpected(std::move(stored.error().error));
    } else {
      run.seams.logger.Warning("Can't load session", {{"error", stored.error().Text()}});
    }
  }
  std::optional<StoredSession> session;
  if (loaded) {
    session = loaded->session;
  } else {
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
    const sdk::Status error =
        loaded ? WriteBackSession(*loaded) : SaveSessionForDeviceFlow(session, run.config_dir, settings);
    if (error) run.seams.logger.Warning("Can't persist session", {{"error", error->Text()}});
  }
  if (!session) return DeviceFlowTokens{};
  return DeviceFlowTokens{session->access_token, session->refresh_token};
}

}  // namespace kv::client

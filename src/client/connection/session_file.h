// The file of a stored device-flow session, as one run uses it: one file per
// combination of the four device-flow settings, in the folder "sessions" of
// the configuration folder. Its path is walked once; reading it, writing it
// back, saving a new session and removing it all take the file in the folder
// that walk opened. Every change is made under the file's lock (see
// FileLock), which every run's save, write-back and removal of that session
// take, so that no run undoes what another just did.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/core/error.h"
#include "src/client/config/alias_configuration.h"
#include "src/client/config/file_identity.h"
#include "src/client/config/save_target.h"
#include "src/client/connection/session_store.h"
#include "src/utils/clock.h"
#include "src/utils/logger.h"

namespace kv::client {

// <config_dir>/sessions/<Hash() of the settings>
sdk::Expected<std::string> SessionFilePath(const std::string& config_dir, const DeviceFlowAliasConfiguration& settings);

// Why a stored session could not be read.
struct SessionLoadFailure {
  sdk::Error error;
  // The file belongs to another user (and this one is not root): it is not
  // read, and a run must not go on as if there were no session, since that
  // user may have put it there to have this one work in their account, or
  // to have this one's next session written where they choose.
  bool refused = false;

  const std::string& Text() const { return error.Text(); }
};

class SessionFile {
 public:
  // The session file of `settings` in `config_dir`, its path walked as a
  // save walks it (see SaveTarget::Open: only the user's and root's links
  // are followed), no folder made. A walk that stopped (at a missing
  // folder, say) is walked again by a save, which makes the missing
  // folders, or by a removal; a read tells why it stopped. The changes wait for the file's lock on
  // `clock`; `logger` tells of a lock file that is there but cannot be used
  // (the change then goes on unguarded). `logger` must outlive the file.
  static SessionFile Open(const std::string& config_dir, const DeviceFlowAliasConfiguration& settings,
                          std::shared_ptr<Clock> clock, Logger& logger);

  // The stored session when its file can be decoded, has not expired at
  // `now` and holds tokens that can be sent (see CanBeSent); none otherwise.
  // Something at the path that is not a regular file, a file of another
  // user's, a link of another user's on the way, or a file that cannot be
  // read, is an error. The file read, as the read's own descriptor gave it,
  // is kept for WriteBack and Remove; so is nothing, when nothing was there
  // (see Remove).
  std::expected<std::optional<StoredSession>, SessionLoadFailure> Read(std::chrono::system_clock::time_point now);

  // Notes what stands at the session's name now (nothing, or that file), for
  // a run that authorises without reading the stored session: what a failed
  // authorisation or the reset after a refusal may then remove (see Remove).
  void Look();

  // Writes the session Read gave back to the file it was read from (in the
  // folder the walk opened, not through a new walk, so a link re-pointed
  // since leads it nowhere else), replaced atomically and 0600. Under the
  // file's lock, the file at the name is compared with the one read: when
  // it changed since (another file under its name, as after another run
  // renewed or cleared the session, none, or the same file written again:
  // another size or time), it is left as it is and nothing is written.
  // Nothing is written either when Read gave no session. `checked`, when
  // given, runs between the comparison and the replacement, under the lock.
  sdk::Status WriteBack(const std::function<void()>& checked = {});

  // Writes `session` (folder "sessions" created 0700, file 0600, replaced
  // atomically), or deletes the file when given none, with the temporaries
  // of runs killed while writing it (a missing file is no error); a link of
  // the user's at the name stays, and the file it leads to is written or
  // deleted. Only a regular file, or nothing, is replaced or deleted:
  // anything else at the name is left as it is, with the error "<verb>
  // <path>: not a regular file" (or "is a folder"), since replacing it
  // would put the tokens in place of a terminal, say. The file stored is
  // the one a later Remove may delete.
  sdk::Status Save(const std::optional<StoredSession>& session);
  // Save(std::nullopt). Once this run has looked at the session's name
  // (Read, Look, Save, WriteBack), only the file it saw last is deleted,
  // and only while it is still that file (see FileIdentity), compared under
  // the lock: a session another run stored or renewed since stays, and
  // nothing is deleted when nothing was there. A run that never looked
  // (config clear-session) deletes whatever session file is there.
  sdk::Status Remove() { return Save(std::nullopt); }

  // The keep-or-reset rule: whether a stored session whose tokens the
  // server's test call did not accept is kept for the next run, given the
  // status of the server's answer (0 when none came). Only a refusal of the
  // credentials (401, 403) says the tokens are bad; no answer (no
  // connection, a time-out) or another one (a 5xx) says nothing of them:
  // the server may only be away. A session that is not kept is removed and
  // replaced by a new authorisation.
  static bool KeptAfterFailedTest(int status);

 private:
  SessionFile(std::string path, std::expected<SaveTarget, SaveTarget::Failure> walk, std::shared_ptr<Clock> clock,
              Logger& logger);

  // The walk's target for a change; a walk that stopped is walked again,
  // making missing folders when `make` is set, its messages naming the
  // change by `verb` ("write", "remove").
  std::expected<const SaveTarget*, SaveTarget::Failure> TargetToChange(bool make, std::string_view verb);
  // Whether the file this run saw last is still the one at the target's
  // name.
  bool StillSeen(const SaveTarget& target) const;

  std::string path_;
  std::expected<SaveTarget, SaveTarget::Failure> walk_;
  std::shared_ptr<Clock> clock_;
  Logger* logger_;
  // What Read gave.
  std::optional<StoredSession> read_;
  // Whether this run has looked at the session's name, and what it saw
  // there last (see Remove): the file read, found or written, or nothing.
  bool looked_ = false;
  std::optional<FileIdentity> seen_;
};

}  // namespace kv::client

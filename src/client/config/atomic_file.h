// Writing the front end's own files (configuration, sessions) so that a
// crash or a full disk never leaves a half-written file, and secrets are
// never readable by others.
#pragma once

#include <string>
#include <string_view>

#include "sdk/core/error.h"
#include "src/client/config/save_target.h"

namespace kv::client {

// The mode and group of a file WriteFileAtomically writes.
enum class FileMode {
  // Always 0600: the program's own secrets (stored sessions).
  kOwnerOnly,
  // A new file 0600; an existing file with one name keeps its mode, and its
  // group where the user may give it (else the group's bits are cleared),
  // unless another user could have put it there; it is refused when the
  // user may not write it or it belongs to another user (unless the user is
  // root, and then it keeps its owner too).
  kKeepExisting,
};

// Replaces the contents of the file `target` with `data`: written to a new
// temporary file (mode 0600) in the target's folder, flushed to disk, then
// renamed over the target; every step is taken relative to the target's open
// folder. The temporary file is unnamed while it is written (where the file
// system allows) and locked until renamed; temporaries of the same target
// that earlier runs left behind when killed, and that no live run holds, are
// removed first (see RemoveLeftoverTemporaries).
// With FileMode::kKeepExisting, an existing target of another user's (for
// a user other than root), or one the user cannot write (as the system
// answers for the effective user), is an error naming it, and nothing is
// written; otherwise the new file takes its mode and group (and, for root,
// its owner) before it replaces it, or its mode without the group's bits
// when the user may not give it that group: nobody may read it who could
// not before. A target that has other names (hard links) may have its mode
// and group for their sake, not the configuration's: it is written 0600. So
// is the user's own file where another user could have put it (see
// SaveTarget::others_could_place): moved there from elsewhere, its mode is
// one the user gave it for another purpose.
// Run as root, the new file, in either mode, is the replaced file's owner's
// when that is another user, else the folder's owner's when the folder is
// another user's (see GivenOwner), so that user's runs can go on with it;
// where it cannot be given, nothing is written.
// The new file's access ACL is the replaced file's where it keeps its mode
// and group, else none (an ACL inherited from the folder's default ACL is
// removed); where the replaced file's ACL cannot be carried exactly, the
// file is written 0600 without one.
// Data past kMaxOwnFileSize, which the program would refuse to read back,
// is an error naming the file and the bound, and nothing is written.
sdk::Status WriteFileAtomically(const SaveTarget& target, std::string_view data, FileMode mode = FileMode::kOwnerOnly);

// The error of a text of `size` bytes, past kMaxOwnFileSize, that was to be
// the file `target`.
sdk::Error TooLargeToWrite(const SaveTarget& target, std::size_t size);

// Removes the temporaries beside the file `target` that runs killed while
// writing it left behind (names of the exact form WriteFileAtomically gives
// them: ".<name>.tmp-kv-" and 16 letters or digits, a form no person would
// choose for a file of their own): those no live run holds locked and that
// were last written a minute ago or earlier (a younger one may belong to a
// run that has just named it and not yet locked it).
// Failures are ignored: they only leave a stale file.
void RemoveLeftoverTemporaries(const SaveTarget& target);

}  // namespace kv::client

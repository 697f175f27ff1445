/*
 * Recognises web addresses by their scheme and passes an address to xdg-open in a child process.
 * OpenInBrowser does not look at the scheme itself, so the IsWebAddress check has to come before
 * it.
 */
#include "src/client/connection/device_flow_browser.h"

#include <fcntl.h>
#include <spawn.h>
#include <strings.h>

#include <vector>

extern char** environ;

namespace kv::client {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // The size is tested first because a view need not end in a null, and strncasecmp could read
  // past a shorter text.
  return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

bool IsWebAddress(std::string_view address) {
  return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://");
}

void OpenInBrowser(const std::string& address) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  bool ready = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0;
  if (ready) {
    std::string program = "xdg-open";
    // posix_spawnp takes writable char pointers, so argv points into local copies, not the const
    // address.
    std::string argument = address;
    std::vector<char*> argv{program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // The child is not waited for: kv ends soon after the flow, and the
    // system then reaps it.
    posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
}

}  // namespace kv::client

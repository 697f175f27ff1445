#include "src/client/output/progress_formatter.h"

#include "src/client/output/colors.h"
#include "src/client/output/smart_terminal.h"

namespace kv::client {

sdk::Status PrintProgress(Console& console, const cli::EnvLookup& env, bool json, ProgressFormatter& formatter) {
  std::ostream& out = console.Out();
  sdk::Status status;
  if (json) {
    status = formatter.JSON(out);
  } else {
    // A dumb terminal takes no cursor moves: the display draws on it as
    // through a pipe.
    const ProgressTarget target{.terminal = SmartTerminal(console.OutIsTerminal(), env),
                                .size = [&console] { return console.OutSize(); },
                                .foreground = [&console] { return console.OutInForeground(); }};
    if (ColorsEnabled(target.terminal, env)) {
      status = formatter.String(out, target);
    } else {
      ColorStrippingStream plain(out);
      status = formatter.String(plain, target);
    }
  }
  out.flush();
  return status;
}

}  // namespace kv::client

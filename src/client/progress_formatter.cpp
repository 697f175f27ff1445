/*
 * Prints progress as JSON or as text, and strips the text's colors when ColorsEnabled says no.
 */
#include "src/client/progress_formatter.h"

#include "src/client/colors.h"

namespace kv::client {

sdk::Status PrintProgress(Console& console, const cli::EnvLookup& env, bool json, ProgressFormatter& formatter) {
  std::ostream& out = console.Out();
  sdk::Status status;
  if (json) {
    status = formatter.JSON(out);
  } else if (ColorsEnabled(console.OutIsTerminal(), env)) {
    status = formatter.String(out);
  } else {
    ColorStrippingStream plain(out);
    status = formatter.String(plain);
  }
  // Flushed after a failed format too; the status returned is the formatter's alone.
  out.flush();
  return status;
}

}  // namespace kv::client

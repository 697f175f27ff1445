#include "src/utils/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>

namespace kv {

std::ostream& StdConsole::Out() { return std::cout; }
std::ostream& StdConsole::Err() { return std::cerr; }
bool StdConsole::OutIsTerminal() const { return isatty(STDOUT_FILENO) == 1; }
bool StdConsole::ErrIsTerminal() const { return isatty(STDERR_FILENO) == 1; }

TerminalSize StdConsole::OutSize() const {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row};
}

}  // namespace kv

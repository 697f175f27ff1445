#include "src/utils/console.h"

#include <unistd.h>

#include <iostream>

namespace kv {

std::ostream& StdConsole::Out() { return std::cout; }
std::ostream& StdConsole::Err() { return std::cerr; }
bool StdConsole::OutIsTerminal() const { return isatty(STDOUT_FILENO) == 1; }
bool StdConsole::ErrIsTerminal() const { return isatty(STDERR_FILENO) == 1; }

}  // namespace kv

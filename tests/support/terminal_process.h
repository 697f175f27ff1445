// A program run on a pseudo-terminal of a given size, as a user would run it:
// its standard streams are the terminal, it leads its own session, and
// Ctrl-C typed on the terminal reaches it as SIGINT. An interactive shell
// run so has job control: what is typed reaches it as from a keyboard.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/process_runner.h"

namespace kv::test {

class TerminalProcess {
 public:
  TerminalProcess(const std::string& program, const std::vector<std::string>& args, const Environment& env,
                  int columns = 80, int rows = 24);
  ~TerminalProcess();
  TerminalProcess(const TerminalProcess&) = delete;
  TerminalProcess& operator=(const TerminalProcess&) = delete;

  // Reads what the program writes until `text` shows up in all it wrote so
  // far from byte `from` on, or `timeout` passes; tells whether it showed up.
  bool WaitFor(std::string_view text, std::chrono::milliseconds timeout, size_t from = 0);
  // Everything written to the terminal so far, as WaitFor read it.
  const std::string& Output() const { return output_; }
  // Types Ctrl-C on the terminal.
  void TypeInterrupt();
  // Types Ctrl-Z on the terminal.
  void TypeSuspend();
  // Types `text` on the terminal's keyboard ("\r" for the Enter key).
  void Type(std::string_view text);
  // Gives the terminal a new size, as a user resizing its window does (the
  // program is sent SIGWINCH).
  void Resize(int columns, int rows);
  // Waits for the end (killing the program after `timeout`). `out` holds
  // everything written to the terminal, both streams mixed, as the terminal
  // received it; `max_rss_kib` the program's peak resident size.
  ProcessResult Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));

 private:
  // Reads what is there within `timeout`; false at the end of the output.
  bool ReadSome(std::chrono::milliseconds timeout);
  // Types the terminal's character for `key` (VINTR, VSUSP), or `usual`
  // when the terminal's modes cannot be read.
  void TypeKey(int key, char usual);

  int pid_ = -1;
  int master_ = -1;
  std::string output_;
};

}  // namespace kv::test

// The console seam: every line the program shows goes through a Console, so
// that tests can capture output and pretend to be (or not be) a terminal.
#pragma once

#include <iosfwd>
#include <sstream>
#include <string>

namespace kv {

// The size of a terminal in characters; 0 where it is not known.
struct TerminalSize {
  int width = 0;
  int height = 0;
};

class Console {
 public:
  virtual ~Console() = default;

  virtual std::ostream& Out() = 0;
  virtual std::ostream& Err() = 0;
  virtual bool OutIsTerminal() const = 0;
  virtual bool ErrIsTerminal() const = 0;
  // The size of the terminal standard output is on.
  virtual TerminalSize OutSize() const { return {}; }
};

// The process's standard output and standard error.
class StdConsole final : public Console {
 public:
  std::ostream& Out() override;
  std::ostream& Err() override;
  bool OutIsTerminal() const override;
  bool ErrIsTerminal() const override;
  TerminalSize OutSize() const override;
};

// Captures both streams in memory; whether each one "is a terminal" is chosen
// by the test.
class TestConsole final : public Console {
 public:
  explicit TestConsole(bool out_is_terminal = false, bool err_is_terminal = false)
      : out_is_terminal_(out_is_terminal), err_is_terminal_(err_is_terminal) {}

  std::ostream& Out() override { return out_; }
  std::ostream& Err() override { return err_; }
  bool OutIsTerminal() const override { return out_is_terminal_; }
  bool ErrIsTerminal() const override { return err_is_terminal_; }
  TerminalSize OutSize() const override { return out_size_; }
  void SetOutSize(TerminalSize size) { out_size_ = size; }

  std::string OutText() const { return out_.str(); }
  std::string ErrText() const { return err_.str(); }

 private:
  std::ostringstream out_;
  std::ostringstream err_;
  bool out_is_terminal_;
  bool err_is_terminal_;
  TerminalSize out_size_ = {};
};

}  // namespace kv

// The console seam: every line the program shows goes through a Console, so
// that tests can capture output and pretend to be (or not be) a terminal.
#pragma once

#include <iosfwd>
#include <memory>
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
  // Whether the program is the foreground job of the terminal standard
  // output is on, so that what it draws there comes below the shell's
  // lines; true where standard output is no terminal, or the terminal does
  // not say.
  virtual bool OutInForeground() const { return true; }
  // The error (an errno value) of the first write to standard output that
  // failed; 0 while every write has gone through. What Out() was given is
  // known to be written only once it has been flushed.
  virtual int OutError() const { return 0; }
};

// The process's standard output and standard error. Standard output is
// written straight to its descriptor, so that the error of a failed write is
// known. One StdConsole at a time, made once in main before anything is
// opened: a standard input, output or error that is closed when it is made is
// held open on /dev/null for reading, so no file or socket the run opens
// takes its number, and every write to standard output fails.
class StdConsole final : public Console {
 public:
  StdConsole();
  ~StdConsole() override;
  StdConsole(const StdConsole&) = delete;
  StdConsole& operator=(const StdConsole&) = delete;

  std::ostream& Out() override;
  std::ostream& Err() override;
  bool OutIsTerminal() const override;
  bool ErrIsTerminal() const override;
  TerminalSize OutSize() const override;
  bool OutInForeground() const override;
  int OutError() const override;

 private:
  class OutBuffer;
  std::unique_ptr<OutBuffer> out_buffer_;
  std::ostream out_;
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
  int OutError() const override { return out_error_; }
  // From now on every write to standard output fails with `error` (an errno
  // value), as on a full disk or a pipe whose reader is gone.
  void FailOut(int error) {
    out_error_ = error;
    out_.setstate(std::ios::badbit);
  }
  // From now on every write to standard error fails, as on a closed
  // standard error: each one fails anew, also after the stream's state is
  // cleared. What was written before stays in ErrText.
  void FailErr() { err_.std::ios::rdbuf(&lost_); }

  std::string OutText() const { return out_.str(); }
  std::string ErrText() const { return err_.str(); }

 private:
  // Takes no byte: every write to it fails.
  class LostBuffer final : public std::streambuf {
   protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
  };

  LostBuffer lost_;
  std::ostringstream out_;
  std::ostringstream err_;
  bool out_is_terminal_;
  bool err_is_terminal_;
  TerminalSize out_size_ = {};
  int out_error_ = 0;
};

}  // namespace kv

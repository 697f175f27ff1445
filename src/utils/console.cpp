#include "src/utils/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <iostream>

namespace kv {

// Collects what is written and hands it to the descriptor on a flush or when
// full. The first write that fails is kept; from then on nothing more is
// written and the stream reports the failure.
class StdConsole::OutBuffer final : public std::streambuf {
 public:
  explicit OutBuffer(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

  int error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }

  int sync() override { return Drain() ? 0 : -1; }

 private:
  // Writes out what is collected; false once a write has failed.
  bool Drain() {
    for (const char* at = pbase(); error_ == 0 && at < pptr();) {
      const ssize_t written = ::write(fd_, at, static_cast<size_t>(pptr() - at));
      if (written > 0) {
        at += written;
      } else if (written < 0 && errno == EAGAIN) {
        // A descriptor left non-blocking by whoever started the run: wait
        // until it takes more.
        pollfd ready{fd_, POLLOUT, 0};
        ::poll(&ready, 1, -1);
      } else if (written == 0 || errno != EINTR) {
        error_ = written == 0 ? EIO : errno;
      }
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
  }

  int fd_;
  int error_ = 0;
  std::array<char, 4096> buffer_{};
};

namespace {

// Holds each of standard input, output and error that is closed on
// /dev/null, opened for reading: otherwise the first file or socket the run
// opens would take its number, and what is meant for the stream (a log line,
// a result) would land in it. Reading gives end of input; a write fails, so
// a result written to a closed standard output is still a failure.
void HoldClosedStandardStreams() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

// Standard output's descriptor, once the closed standard streams are held.
int StdoutDescriptor() {
  HoldClosedStandardStreams();
  return STDOUT_FILENO;
}

}  // namespace

StdConsole::StdConsole() : out_buffer_(std::make_unique<OutBuffer>(StdoutDescriptor())), out_(out_buffer_.get()) {}

StdConsole::~StdConsole() { out_.flush(); }

std::ostream& StdConsole::Out() { return out_; }
std::ostream& StdConsole::Err() { return std::cerr; }
bool StdConsole::OutIsTerminal() const { return isatty(STDOUT_FILENO) == 1; }
bool StdConsole::ErrIsTerminal() const { return isatty(STDERR_FILENO) == 1; }
int StdConsole::OutError() const { return out_buffer_->error(); }

bool StdConsole::OutInForeground() const {
  const pid_t group = tcgetpgrp(STDOUT_FILENO);
  return group == -1 || group == getpgrp();
}

TerminalSize StdConsole::OutSize() const {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row};
}

}  // namespace kv

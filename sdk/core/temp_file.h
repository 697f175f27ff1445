// An open file owned through its descriptor: new temporary files for
// downloaded answers, and files opened for reading as uploads.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/core/error.h"

namespace sdk {

// Move-only; the descriptor is closed on destruction unless Close() was
// called. A temporary file is never removed by this class: the caller owns
// it.
class File {
 public:
  // A new, empty file in `folder` (empty: the temporary folder, $TMPDIR,
  // else /tmp), named `prefix` followed by a random part, readable and
  // writable by the user only (0600), open for reading and writing. It is
  // created exclusively: an existing file is never opened, another random
  // part is tried instead.
  static Expected<File> CreateTemp(std::string_view prefix, std::string_view folder = {});
  // An existing file, open for reading only.
  static Expected<File> Open(const std::string& path);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // The path the file was opened or created under.
  const std::string& Name() const { return name_; }

  // Writes all of `data` at the current offset.
  Status WriteAll(std::string_view data);
  // Moves the offset back to the start.
  Status Rewind();
  // Everything from the current offset to the end.
  Expected<std::string> ReadAll();
  // Claims the file, reads everything from the current offset to the end
  // and closes it. Of callers sharing one File, exactly one gets the bytes;
  // the others get "file already closed".
  Expected<std::string> TakeAll();
  Expected<std::int64_t> Offset() const;
  Status Close();

  bool IsOpen() const { return fd_.load() >= 0; }
  int Fd() const { return fd_.load(); }

 private:
  File(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  Error ErrnoError(std::string_view op, int err) const;
  Status CheckOpen(std::string_view op) const;

  static Expected<std::string> ReadRest(int fd, const File& self);

  // Atomic so that TakeAll can claim a file that several requests share.
  std::atomic<int> fd_{-1};
  std::string name_;
};

}  // namespace sdk

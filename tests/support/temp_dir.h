// A fresh folder for one test, removed with everything in it at the end.
#pragma once

#include <string>
#include <string_view>

namespace kv::test {

class TempDir {
 public:
  // Makes <temp folder>/<prefix>-XXXXXX (TMPDIR is honoured); a folder that
  // cannot be made aborts the test program.
  explicit TempDir(std::string_view prefix = "kv-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

  // Writes `text` to `name` under the folder (its parent folders made as
  // needed) and gives the file's whole path.
  std::string Write(std::string_view name, std::string_view text) const;
  // The whole content of `name` under the folder ("" when it cannot be
  // read). An absolute `name` is read where it is.
  std::string Read(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace kv::test

// A multipart/form-data body (RFC 7578) built in memory: plain fields and
// file parts, each under a Content-Disposition header, between boundaries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sdk/core/error.h"

namespace sdk::internal {

class MultipartWriter {
 public:
  // A writer with a fresh boundary of 30 random bytes written as 60
  // lower-case hexadecimal digits. Should the random source fail, every
  // write and Close() report it.
  MultipartWriter();

  // Replaces the boundary; only before the first part. The boundary must be
  // 1 to 70 characters from the set RFC 2046 allows and not end in a blank.
  Status SetBoundary(std::string boundary);
  std::string Boundary() const { return boundary_; }
  // "multipart/form-data; boundary=" and the boundary, quoted where a
  // character of it needs quotes in a header parameter.
  std::string FormDataContentType() const;

  // A plain form field. A name holding CR, LF or NUL is refused and nothing
  // is written.
  Status WriteField(std::string_view name, std::string_view value);
  // A file part with its file name and the content type
  // application/octet-stream. A field or file name holding CR, LF or NUL is
  // refused and nothing is written.
  Status WriteFile(std::string_view field_name, std::string_view file_name, std::string_view content);
  // Ends the body with the closing boundary; nothing can be written after.
  Status Close();

  const std::string& Body() const { return body_; }

 private:
  Status CanWrite() const;
  void WritePart(std::string_view disposition, bool is_file, std::string_view content);

  std::string boundary_;
  std::string body_;
  std::optional<Error> boundary_error_;  // the random source failed
  bool has_parts_ = false;
  bool closed_ = false;
};

}  // namespace sdk::internal

#include "sdk/core/multipart_writer.h"

#include "sdk/core/http.h"
#include "sdk/core/tls_library.h"

#include <array>
#include <utility>

#include <openssl/rand.h>

namespace sdk::internal {
namespace {

constexpr std::size_t kBoundaryRandomBytes = 30;

// A header parameter value in double quotes, with backslash and double quote
// escaped by a backslash.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// RFC 2046 boundary characters: letters, digits and '()+_,-./:=? and a blank
// anywhere but at the end.
bool IsBoundaryChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("'()+_,-./:=? ").find(c) != std::string_view::npos;
}

}  // namespace

MultipartWriter::MultipartWriter() {
  // The random bytes are the TLS library's, which starts through the sdk.
  if (Status unusable = StartTlsLibrary()) {
    boundary_error_ = unusable->IsOutOfMemory() ? std::move(*unusable) : Error("multipart: " + unusable->Text());
    return;
  }
  std::array<unsigned char, kBoundaryRandomBytes> random{};
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
    boundary_error_ = Error("multipart: no random bytes for the boundary");
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  for (const unsigned char b : random) {
    boundary_ += kHex[b >> 4];
    boundary_ += kHex[b & 0x0F];
  }
}

Status MultipartWriter::SetBoundary(std::string boundary) {
  // A boundary change after the first part would leave the body with two
  // different delimiters.
  if (has_parts_ || closed_) return Error("multipart: boundary set after a write");
  if (boundary.empty() || boundary.size() > 70) return Error("multipart: invalid boundary length");
  for (const char c : boundary) {
    if (!IsBoundaryChar(c)) return Error("multipart: invalid boundary character");
  }
  if (boundary.back() == ' ') return Error("multipart: boundary ends in a blank");
  boundary_ = std::move(boundary);
  boundary_error_.reset();
  return std::nullopt;
}

std::string MultipartWriter::FormDataContentType() const {
  // Characters that are special in a header parameter (RFC 2045 tspecials
  // and the blank) need the boundary quoted.
  const bool needs_quotes = boundary_.find_first_of("()<>@,;:\\\"/[]?= ") != std::string::npos;
  return "multipart/form-data; boundary=" + (needs_quotes ? "\"" + boundary_ + "\"" : boundary_);
}

Status MultipartWriter::CanWrite() const {
  if (boundary_error_) return boundary_error_;
  if (closed_) return Error("multipart: write after close");
  return std::nullopt;
}

void MultipartWriter::WritePart(std::string_view disposition, bool is_file, std::string_view content) {
  // The CRLF before a boundary belongs to the boundary, so the first one has
  // none.
  if (has_parts_) body_ += "\r\n";
  body_ += "--";
  body_ += boundary_;
  body_ += "\r\nContent-Disposition: ";
  body_ += disposition;
  body_ += "\r\n";
  if (is_file) body_ += "Content-Type: application/octet-stream\r\n";
  body_ += "\r\n";
  body_ += content;
  has_parts_ = true;
}

Status MultipartWriter::WriteField(std::string_view name, std::string_view value) {
  if (auto error = CanWrite()) return error;
  if (HasLineBreakOrNul(name)) return Error("multipart: field name holds CR, LF or NUL");
  WritePart("form-data; name=" + Quoted(name), false, value);
  return std::nullopt;
}

Status MultipartWriter::WriteFile(std::string_view field_name, std::string_view file_name, std::string_view content) {
  if (auto error = CanWrite()) return error;
  if (HasLineBreakOrNul(field_name)) return Error("multipart: field name holds CR, LF or NUL");
  if (HasLineBreakOrNul(file_name)) return Error("multipart: file name holds CR, LF or NUL");
  WritePart("form-data; name=" + Quoted(field_name) + "; filename=" + Quoted(file_name), true, content);
  return std::nullopt;
}

Status MultipartWriter::Close() {
  if (auto error = CanWrite()) return error;
  body_ += "\r\n--";
  body_ += boundary_;
  body_ += "--\r\n";
  closed_ = true;
  return std::nullopt;
}

}  // namespace sdk::internal

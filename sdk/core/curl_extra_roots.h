// Trusted root certificates the libcurl transport adds to the system's.
#pragma once

#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace sdk::internal {

class ExtraRoots {
 public:
  // Every certificate in PEM form found in pems; other text is skipped.
  // Throws std::bad_alloc when memory ran out while they were read, the
  // TLS library's included.
  explicit ExtraRoots(const std::vector<std::string>& pems);

  // Adds the certificates to store.
  void AddTo(X509_STORE* store) const;

 private:
  void Load(const std::string& pem);

  struct Free {
    void operator()(X509* cert) const noexcept { X509_free(cert); }
  };
  std::vector<std::unique_ptr<X509, Free>> certs_;
};

}  // namespace sdk::internal

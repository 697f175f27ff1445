// Trusted root certificates added to every TLS context of the libcurl
// transport, on top of the system roots libcurl has loaded into it.
#pragma once

#include <openssl/ssl.h>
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

  // Adds the certificates to the context's store.
  void AddTo(SSL_CTX* ctx) const;

 private:
  void Load(const std::string& pem);

  struct Free {
    void operator()(X509* cert) const noexcept { X509_free(cert); }
  };
  std::vector<std::unique_ptr<X509, Free>> certs_;
};

}  // namespace sdk::internal

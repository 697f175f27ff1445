// Trusted root certificates added to every TLS context of the libcurl
// transport, on top of the system roots libcurl has loaded into it.
#pragma once

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

namespace sdk::internal {

class ExtraRoots {
 public:
  // Every certificate in PEM form found in pems; other text is skipped.
  explicit ExtraRoots(const std::vector<std::string>& pems);
  ~ExtraRoots();
  ExtraRoots(const ExtraRoots&) = delete;
  ExtraRoots& operator=(const ExtraRoots&) = delete;

  // Adds the certificates to the context's store.
  void AddTo(SSL_CTX* ctx) const;

 private:
  void Load(const std::string& pem);

  std::vector<X509*> certs_;
};

}  // namespace sdk::internal

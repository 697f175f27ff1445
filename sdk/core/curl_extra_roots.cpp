#include "sdk/core/curl_extra_roots.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <climits>

namespace sdk::internal {

ExtraRoots::ExtraRoots(const std::vector<std::string>& pems) {
  for (const auto& pem : pems) Load(pem);
}

ExtraRoots::~ExtraRoots() {
  for (X509* cert : certs_) X509_free(cert);
}

void ExtraRoots::AddTo(SSL_CTX* ctx) const {
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  // A certificate already in the store is refused; that is fine.
  for (X509* cert : certs_) X509_STORE_add_cert(store, cert);
  ERR_clear_error();
}

void ExtraRoots::Load(const std::string& pem) {
  if (pem.size() > INT_MAX) return;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return;
  certs_.reserve(certs_.size() + 8);
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    try {
      certs_.push_back(cert);
    } catch (...) {
      X509_free(cert);
      break;
    }
  }
  BIO_free(bio);
  ERR_clear_error();
}

}  // namespace sdk::internal

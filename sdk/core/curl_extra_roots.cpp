#include "sdk/core/curl_extra_roots.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <climits>
#include <memory>
#include <new>
#include <utility>

#include "sdk/core/curl_memory.h"

namespace sdk::internal {

ExtraRoots::ExtraRoots(const std::vector<std::string>& pems) {
  for (const auto& pem : pems) Load(pem);
}

void ExtraRoots::AddTo(X509_STORE* store) const {
  // A certificate already in the store is refused; that is fine.
  for (const auto& cert : certs_) X509_STORE_add_cert(store, cert.get());
  ERR_clear_error();
}

void ExtraRoots::Load(const std::string& pem) {
  if (pem.size() > INT_MAX) return;
  // The reading stops at the text's end and at the first certificate it
  // cannot read; one of the TLS library's allocations that failed stops it
  // the same way, so that is asked of the watch: a text read without the
  // memory it needed is no text with fewer certificates.
  const CurlAllocationWatch watch;
  const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                      &BIO_free);
  if (!bio) throw std::bad_alloc();
  certs_.reserve(certs_.size() + 8);
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    std::unique_ptr<X509, Free> read(cert);
    certs_.push_back(std::move(read));
  }
  ERR_clear_error();
  if (watch.Failed()) throw std::bad_alloc();
}

}  // namespace sdk::internal

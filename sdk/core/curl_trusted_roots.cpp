#include "sdk/core/curl_trusted_roots.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <new>
#include <utility>

#include "sdk/core/curl_memory.h"

namespace sdk::internal {

SystemRoots LibcurlSystemRoots() {
  // A handle fresh from libcurl holds its defaults.
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) throw std::bad_alloc();
  SystemRoots roots;
  char* place = nullptr;
  if (curl_easy_getinfo(easy.get(), CURLINFO_CAINFO, &place) == CURLE_OK && place) roots.file = place;
  place = nullptr;
  if (curl_easy_getinfo(easy.get(), CURLINFO_CAPATH, &place) == CURLE_OK && place) roots.folder = place;
  return roots;
}

TrustedRoots::TrustedRoots(const std::vector<std::string>& extra_pems, SystemRoots system)
    : extra_(extra_pems), system_(std::move(system)) {}

Status TrustedRoots::LendTo(SSL_CTX* ctx) {
  std::lock_guard lock(mu_);
  if (!pool_) {
    auto read = Read();
    if (!read) return read.error();
    pool_ = std::move(*read);
    ++readings_;
  }
  // The context holds a reference of its own: the pool lives as long as
  // any connection that verifies with it.
  SSL_CTX_set1_verify_cert_store(ctx, pool_.get());
  return std::nullopt;
}

int TrustedRoots::Readings() const {
  std::lock_guard lock(mu_);
  return readings_;
}

// The pool as libcurl builds each connection's: the bundle file, then the
// folder (looked up by name as servers are verified), with the same flags;
// then the extra roots, as they were added to each connection's.
Expected<TrustedRoots::Store> TrustedRoots::Read() const {
  // The TLS library stops reading a file at an allocation that failed, and
  // says no more than that the file could not be set: a failure of one of
  // its allocations while the pool was read makes it no pool.
  const CurlAllocationWatch watch;
  auto failed = [&](std::string words) {
    ERR_clear_error();
    if (watch.Failed()) return Error::OutOfMemory("out of memory");
    return Error(std::move(words));
  };
  Store store(X509_STORE_new());
  if (!store) return Unexpected(failed("cannot make a store of trusted roots"));
  if (!system_.file.empty() && !X509_STORE_load_file(store.get(), system_.file.c_str())) {
    return Unexpected(failed("error setting certificate file: " + system_.file));
  }
  if (!system_.folder.empty() && !X509_STORE_load_path(store.get(), system_.folder.c_str())) {
    return Unexpected(failed("error setting certificate path: " + system_.folder));
  }
  // Issuers in the pool are tried before those the server sends, and a
  // certificate of the pool is an anchor of its own even when it is not
  // self-signed, as libcurl sets up every store it verifies with.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  extra_.AddTo(store.get());
  // Each root's extensions are decoded now, on this thread alone: the TLS
  // library decodes a certificate's at its first use in a verification and
  // keeps them in the certificate, which the connections of several
  // threads share from now on. Decoded without the memory it needed, a
  // root would stay marked invalid: that pool is not kept (below).
  STACK_OF(X509_OBJECT)* roots = X509_STORE_get0_objects(store.get());
  for (int i = 0; i < sk_X509_OBJECT_num(roots); ++i) {
    if (X509* cert = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(roots, i))) X509_check_purpose(cert, -1, 0);
  }
  ERR_clear_error();
  if (watch.Failed()) return Unexpected(Error::OutOfMemory("out of memory"));
  return store;
}

}  // namespace sdk::internal

// The roots the transport trusts: the system's, where libcurl would look
// for them, and the extra ones the client was given. They are read into
// one pool at the client's first TLS connection, and every connection of
// the client verifies its server against that pool: libcurl as Debian
// builds it would read the system's bundle again for each connection,
// some 140 certificates, which costs a new connection 20 to 40 ms of CPU.
#pragma once

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/core/curl_extra_roots.h"
#include "sdk/core/error.h"

namespace sdk::internal {

// Where the system's roots are: a bundle file and a folder of hashed
// names, either empty when there is none.
struct SystemRoots {
  std::string file;
  std::string folder;
};

// The places libcurl was built to take the system's roots from (its
// default CA file and CA folder). Throws std::bad_alloc when memory ran out.
SystemRoots LibcurlSystemRoots();

class TrustedRoots {
 public:
  // Reads the extra roots now (throws std::bad_alloc as ExtraRoots does);
  // the system's wait for the first connection.
  TrustedRoots(const std::vector<std::string>& extra_pems, SystemRoots system);
  TrustedRoots(const TrustedRoots&) = delete;
  TrustedRoots& operator=(const TrustedRoots&) = delete;

  // Makes the pool the one ctx verifies servers with, reading it first if
  // no connection did yet. Nothing, or why it cannot: an error IsOutOfMemory
  // tells when one of the TLS library's allocations failed while the pool
  // was read (the pool is then not kept: one with fewer roots is never
  // taken for the whole, and the next connection reads it again), or
  // libcurl's own words for a place it cannot read ("error setting
  // certificate file: PATH"), which are not kept either. Safe to call from
  // several threads at once.
  Status LendTo(SSL_CTX* ctx);

  // How many times the pool was read whole: once in a client's life, but
  // after a failed reading.
  int Readings() const;

 private:
  struct StoreFree {
    void operator()(X509_STORE* store) const noexcept { X509_STORE_free(store); }
  };
  using Store = std::unique_ptr<X509_STORE, StoreFree>;

  Expected<Store> Read() const;

  const ExtraRoots extra_;
  const SystemRoots system_;
  mutable std::mutex mu_;
  Store pool_;        // guarded by mu_
  int readings_ = 0;  // guarded by mu_
};

}  // namespace sdk::internal

/*
 * Builds a key and a certificate signed with that same key in memory, then writes each as PEM into
 * the given directory. The certificate is complete before either file is opened, so a failure
 * while building it leaves the directory untouched. Smart pointers own the key, the certificate
 * and the open files, so an early return releases them.
 */
#include "tests/fake/sim_tls_cert.h"

#include <cstdio>
#include <memory>
#include <string>

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

namespace kvtest {
namespace {

struct PKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct FileClose {
  void operator()(FILE* file) const { std::fclose(file); }
};

constexpr long kHour = 60 * 60;
// 30 * 24 * 3600 = 2,592,000 seconds, counted from now and not from the backdated start.
constexpr long kValidity = 30 * 24 * kHour;

// The certificate is passed as both issuer and subject because it signs itself. X509_add_ext
// stores a copy, so the extension is freed here whether or not it was added.
bool AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!extension) return false;
  bool added = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

std::unique_ptr<X509, X509Free> MakeCert(EVP_PKEY* key) {
  std::unique_ptr<X509, X509Free> cert(X509_new());
  if (!cert) return nullptr;
  X509_NAME* name = X509_get_subject_name(cert.get());
  const auto* common_name = reinterpret_cast<const unsigned char*>("127.0.0.1");
  // Version 2 is the encoded number of X.509 v3, which extensions need. The order matters: the
  // public key is set before the "hash" identifier is computed from it, and signing comes last
  // because the signature covers the other fields.
  bool ok = X509_set_version(cert.get(), 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1) == 1 &&
            X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kHour) != nullptr &&
            X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidity) != nullptr &&
            X509_set_pubkey(cert.get(), key) == 1 &&
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, common_name, -1, -1, 0) == 1 &&
            X509_set_issuer_name(cert.get(), name) == 1 &&
            AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") &&
            AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") &&
            AddExtension(cert.get(), NID_subject_key_identifier, "hash") &&
            AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost") &&
            X509_sign(cert.get(), key, EVP_sha256()) > 0;
  return ok ? std::move(cert) : nullptr;
}

// Opens path for writing with mode 0600, replacing an existing file.
std::unique_ptr<FILE, FileClose> OpenPrivate(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "w");
  // Once fdopen succeeds the FILE owns the descriptor; when it fails the descriptor still has to
  // be closed here.
  if (!file) ::close(fd);
  return std::unique_ptr<FILE, FileClose>(file);
}

}  // namespace

sdk::Expected<TlsFiles> WriteSelfSignedCert(const std::filesystem::path& dir) {
  std::unique_ptr<EVP_PKEY, PKeyFree> key(EVP_EC_gen("P-256"));
  if (!key) return sdk::Unexpected("cannot generate a TLS key");
  auto cert = MakeCert(key.get());
  if (!cert) return sdk::Unexpected("cannot build the TLS certificate");

  TlsFiles files{dir / "cert.pem", dir / "key.pem"};
  auto key_file = OpenPrivate(files.key_file);
  // FileClose discards what fclose returns, so the flush is what reports a full disk.
  if (!key_file || PEM_write_PrivateKey(key_file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      std::fflush(key_file.get()) != 0) {
    return sdk::Unexpected("cannot write " + files.key_file.string());
  }
  auto cert_file = OpenPrivate(files.cert_file);
  if (!cert_file || PEM_write_X509(cert_file.get(), cert.get()) != 1 || std::fflush(cert_file.get()) != 0) {
    return sdk::Unexpected("cannot write " + files.cert_file.string());
  }
  return files;
}

}  // namespace kvtest

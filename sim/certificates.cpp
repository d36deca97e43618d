/*
 * Makes and loads the simulator's TLS material with OpenSSL. EnsureCertificates creates a
 * self-signed P-256 authority and a server certificate it signs, writing each key and certificate
 * through a temporary file and a rename. MakeServerContext loads the server pair into a context
 * that accepts TLS 1.2 or newer. Each OpenSSL failure checked here becomes a std::runtime_error
 * carrying the library's error text.
 */
#include "sim/certificates.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace zlv::sim {
namespace {

namespace fs = std::filesystem;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

[[noreturn]] void Fail(const std::string& what) {
  char buf[256] = "";
  // Only the earliest error queued for the thread is reported.
  ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
  throw std::runtime_error("certificates: " + what + ": " + buf);
}

Key NewKey() {
  Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  if (!key) Fail("key generation");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext || !X509_add_ext(cert, ext, -1)) Fail("extension");
  X509_EXTENSION_free(ext);
}

Cert NewCert(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
             const char* subjectAltName) {
  Cert cert(X509_new(), &X509_free);
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the 64-bit serial positive, since a DER integer whose first bit is
  // set reads as negative.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // Version value 2 is X.509 v3, which the extensions below need.
  X509_set_version(cert.get(), 2);
  // Validity starts a day back, so a client whose clock runs behind does not reject it, and it
  // lasts about ten years.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3650L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("zlv-sim"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // With no issuer the certificate is self-signed: its own subject becomes the issuer name and its
  // own key signs it.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (issuer) {
    // The server certificate is a non-CA leaf for TLS server use. It is tied to the authority by
    // key identifier and names subjectAltName as its hosts.
    AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), signer, NID_subject_alt_name, subjectAltName);
  } else {
    // The authority may sign only certificates and revocation lists.
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  if (!X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256())) Fail("signing");
  return cert;
}

void WritePem(const fs::path& file, X509* cert, EVP_PKEY* key) {
  fs::path tmp = file;
  tmp += ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) throw std::runtime_error("certificates: cannot write " + tmp.string());
  // A given cert is written as a certificate; otherwise the private key is written, unencrypted.
  bool ok = cert ? PEM_write_X509(f, cert)
                 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  if (!ok) Fail("writing " + file.string());
  // Key files are narrowed to owner read and write before the rename shows them under their final
  // name.
  if (key) fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write);
  // The rename replaces an older file in one step, so an interrupted run leaves at most a stray
  // .tmp file.
  fs::rename(tmp, file);
}

}  // namespace

void EnsureCertificates(const fs::path& dir, const char* subjectAltName) {
  // ca-key.pem is not part of this check.
  if (fs::exists(dir / "ca.pem") && fs::exists(dir / "server.pem") &&
      fs::exists(dir / "server-key.pem")) {
    return;
  }
  fs::create_directories(dir);
  Key caKey = NewKey();
  Cert ca = NewCert("zlv-sim local authority", caKey.get(), nullptr, nullptr, nullptr);
  Key serverKey = NewKey();
  Cert server = NewCert("127.0.0.1", serverKey.get(), ca.get(), caKey.get(), subjectAltName);
  WritePem(dir / "ca-key.pem", nullptr, caKey.get());
  WritePem(dir / "server-key.pem", nullptr, serverKey.get());
  WritePem(dir / "server.pem", server.get(), nullptr);
  // Written last: its presence means the set is complete.
  WritePem(dir / "ca.pem", ca.get(), nullptr);
}

SSL_CTX* MakeServerContext(const fs::path& dir) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) Fail("context");
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // The key check confirms that the loaded key belongs to the loaded certificate.
  if (SSL_CTX_use_certificate_chain_file(ctx, (dir / "server.pem").c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, (dir / "server-key.pem").c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx) != 1) {
    // The context is freed before throwing, because the caller never receives it.
    SSL_CTX_free(ctx);
    Fail("loading the server certificate");
  }
  // The caller owns the returned context and frees it with SSL_CTX_free.
  return ctx;
}

}  // namespace zlv::sim

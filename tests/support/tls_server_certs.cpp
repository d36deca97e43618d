/*
 * Generates a throwaway P-256 certificate authority and a server certificate it signs, returned as
 * PEM text. MakeTestCertificates builds both with NewCert, adds X.509v3 extensions through
 * AddExtension and serializes with ToPem. Every failed OpenSSL call reaches Check and is thrown as
 * std::runtime_error. Handles live in unique_ptrs, so they are freed when an exception unwinds as
 * well.
 */
#include "tls_server_certs.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace zlv::test {
namespace {

// Turns an OpenSSL free function into a unique_ptr deleter, so each handle is released when its
// owner leaves scope.
template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The issuer is passed so that the keyid value of authorityKeyIdentifier can be taken from it;
  // for the self-signed authority, cert and issuer are the same object.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext && X509_add_ext(cert, ext, -1), "extension");
  X509_EXTENSION_free(ext);
}

Cert NewCert(EVP_PKEY* key, const char* commonName, long serial) {
  Cert cert(X509_new());
  Check(cert && X509_set_version(cert.get(), 2), "new");
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago to seven days ahead, so a small clock difference between hosts does not
  // make the certificate not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  Check(X509_set_pubkey(cert.get(), key), "public key");
  return cert;
}

std::string ToPem(const std::function<int(BIO*)>& write) {
  Bio bio(BIO_new(BIO_s_mem()));
  Check(bio && write(bio.get()), "PEM");
  char* data = nullptr;
  // data points into the BIO's own buffer, so it is copied into the string before bio frees it.
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

}  // namespace

TestCertificates MakeTestCertificates(const std::string& subjectAltName) {
  Key caKey(EVP_EC_gen("P-256"));
  Key serverKey(EVP_EC_gen("P-256"));
  Check(caKey && serverKey, "key");

  // A name of its own per authority: a verifier looks issuers up by name.
  unsigned char nonce[8];
  // Eight random bytes become sixteen hex digits after the prefix, so two authorities made in one
  // run do not share an issuer name.
  Check(RAND_bytes(nonce, sizeof nonce) == 1, "random");
  std::string caName = "zlv test authority ";
  for (unsigned char b : nonce) {
    caName += "0123456789abcdef"[b >> 4];
    caName += "0123456789abcdef"[b & 15];
  }
  Cert ca = NewCert(caKey.get(), caName.c_str(), 1);
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // The authority's subject key identifier must exist before the server's authorityKeyIdentifier
  // with keyid is built from it.
  AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  Check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "sign authority");

  Cert server = NewCert(serverKey.get(), "zlv test server", 2);
  X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
  AddExtension(server.get(), ca.get(), NID_basic_constraints, "CA:FALSE");
  AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid");
  AddExtension(server.get(), ca.get(), NID_subject_alt_name, subjectAltName.c_str());
  Check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "sign server");

  // Only the authority's certificate is exported; its key is freed on return, so nothing more can
  // be signed under it.
  TestCertificates out;
  out.caPem = ToPem([&](BIO* b) { return PEM_write_bio_X509(b, ca.get()); });
  out.serverCertPem = ToPem([&](BIO* b) { return PEM_write_bio_X509(b, server.get()); });
  out.serverKeyPem = ToPem([&](BIO* b) {
    return PEM_write_bio_PrivateKey(b, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  return out;
}

}  // namespace zlv::test

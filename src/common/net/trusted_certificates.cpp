#include "common/net/trusted_certificates.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <string>
#include <utility>

#include "common/net/ca_file.h"

namespace Unicommon {
namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// libcurl's built-in bundle and folder, as a new handle has them.
void CurlDefaults(std::string& file, std::string& folder) {
  const std::unique_ptr<CURL, EasyDeleter> h(curl_easy_init());
  char* text = nullptr;
  if (h && curl_easy_getinfo(h.get(), CURLINFO_CAINFO, &text) == CURLE_OK && text) file = text;
  text = nullptr;
  if (h && curl_easy_getinfo(h.get(), CURLINFO_CAPATH, &text) == CURLE_OK && text) folder = text;
}

// The store libcurl builds for a connection, built once: the same file and folder, the file
// read through the check for files a setting names (a FIFO there is never waited on), with the
// same verification flags; null when a source cannot be read, with refusal set when it is the
// CaFile.
X509_STORE* BuildStore(const std::string& caFile, std::string& refusal) {
  std::string file, folder;
  CurlDefaults(file, folder);
  if (!caFile.empty()) file = caFile;
  if (file.empty() && folder.empty()) return nullptr;
  X509_STORE* store = X509_STORE_new();
  std::string fileProblem;
  if (store && !file.empty()) fileProblem = zlv::AddCaFile(file, store);
  if (!caFile.empty()) refusal = fileProblem;
  if (store && (!fileProblem.empty() ||
                (!folder.empty() && X509_STORE_load_path(store, folder.c_str()) != 1))) {
    X509_STORE_free(store);
    store = nullptr;
  }
  // The chain is built from the trusted certificates first, and an intermediate certificate
  // among them is trusted as a root is (what libcurl asks of its own store).
  if (store) X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  ERR_clear_error();  // a failure here must not be taken for a later request's
  return store;
}

// Called by libcurl once it has set up a connection's TLS context, its own store (empty: no
// file or folder was named to it) already in place.
CURLcode LendStore(CURL*, void* sslContext, void* store) {
  auto* shared = static_cast<X509_STORE*>(store);
  if (X509_STORE_up_ref(shared) != 1) return CURLE_OUT_OF_MEMORY;
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslContext), shared);
  return CURLE_OK;
}

}  // namespace

TrustedCertificates::TrustedCertificates(std::string caFile) : caFile_(std::move(caFile)) {}

TrustedCertificates::~TrustedCertificates() { X509_STORE_free(store_); }

std::string TrustedCertificates::Apply(CURL* h) {
  if (!tried_) {
    tried_ = true;
    store_ = BuildStore(caFile_, refusal_);
  }
  // libcurl would open the file itself, and wait on a FIFO for ever.
  if (!refusal_.empty()) return refusal_;
  // A libcurl built on another TLS library has no context to lend the store to.
  if (store_ && curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, LendStore) == CURLE_OK) {
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, store_);
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    return {};
  }
  // CaFile takes the place of the bundle file only: the system store stays in reach through
  // libcurl's hashed certificate folder (/etc/ssl/certs), which is left at its default.
  if (!caFile_.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile_.c_str());
  return {};
}

}  // namespace Unicommon

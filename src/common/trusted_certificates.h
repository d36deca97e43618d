// The certificate authorities a run trusts, read once for the run. Told only where the files
// are, libcurl parses the whole bundle again for every connection (some 25 ms of CPU for the
// system's ~140 certificates, more than the rest of a request). Here the store is built at the
// first request from the sources libcurl would read (the CaFile, or libcurl's own bundle, and
// its hashed certificate folder, which is searched only for what the file lacks) and lent to
// each connection. Only the store is shared: every request still has a handle, a connection
// and a full TLS handshake of its own. A file changed during a run is read by the next run.
#pragma once

#include <curl/curl.h>
#include <openssl/types.h>

#include <string>

namespace Unicommon {

class TrustedCertificates {
 public:
  // caFile: the [Network] CaFile; empty for libcurl's own bundle.
  explicit TrustedCertificates(std::string caFile);
  ~TrustedCertificates();
  TrustedCertificates(const TrustedCertificates&) = delete;
  TrustedCertificates& operator=(const TrustedCertificates&) = delete;

  // Makes h verify its server against these certificates. When they cannot be read (a file
  // gone or broken since the run's check), h reads the files itself as it always did, so that
  // the request fails with libcurl's own certificate error; so it does when libcurl cannot
  // take a store.
  void Apply(CURL* h);

 private:
  std::string caFile_;
  X509_STORE* store_ = nullptr;
  bool tried_ = false;
};

}  // namespace Unicommon

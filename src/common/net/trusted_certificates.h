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

  // Makes h verify its server against these certificates. A CaFile that the check for files a
  // setting names refuses (a FIFO, a device, too large, no certificate) is never handed to
  // libcurl: its refusal is returned, and the request is not to be made. When the system's own
  // certificates cannot be read, h reads the files itself as it always did, so that the request
  // fails with libcurl's own certificate error; so it does when libcurl cannot take a store.
  // Returns empty when h may be used.
  std::string Apply(CURL* h);

 private:
  std::string caFile_;
  X509_STORE* store_ = nullptr;
  bool tried_ = false;
  std::string refusal_;
};

}  // namespace Unicommon

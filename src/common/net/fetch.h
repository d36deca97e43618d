// How the run and the postal rebuild reach the web: the two kinds of request, behind an
// interface, so that a whole run can also be driven by canned answers. A request writes the
// answer's body (whatever its status) to the given file and says so with its status, or
// leaves no file and says why.
#pragma once

#include <filesystem>
#include <string>

#include "common/net/request_cancel.h"
#include "common/net/request_outcome.h"
#include "common/net/trusted_certificates.h"
#include "common/settings.h"

namespace zlv {

class Fetcher {
 public:
  virtual ~Fetcher() = default;
  // GET of a full https URL.
  virtual RequestOutcome GetHtml(const std::string& url, const std::filesystem::path& file) = 0;
  // Form POST of body to path on the portal, with the given referer.
  virtual RequestOutcome PostForm(const std::string& body, const std::filesystem::path& file,
                                  const std::string& path, const std::string& referer) = 0;
};

// The web itself, through the HTTP client and the [Network] settings. One fetcher serves one
// run (one thread at a time): the trusted certificates are read at its first request and kept
// for the others. A raised cancel (when given; it must outlive the fetcher) ends the request in
// progress at once.
class HttpFetcher final : public Fetcher {
 public:
  explicit HttpFetcher(NetworkSettings net, RequestCancel* cancel = nullptr)
      : net_(std::move(net)), trust_(net_.caFile), cancel_(cancel) {}
  RequestOutcome GetHtml(const std::string& url, const std::filesystem::path& file) override;
  RequestOutcome PostForm(const std::string& body, const std::filesystem::path& file,
                          const std::string& path, const std::string& referer) override;

 private:
  NetworkSettings net_;
  Unicommon::TrustedCertificates trust_;
  RequestCancel* cancel_;
};

}  // namespace zlv

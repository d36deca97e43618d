// The two request functions. Each request uses its own handle, connection and TLS handshake
// (nothing of an earlier request is reused but the trusted certificates), sends the fixed
// browser-like headers and streams the body into the caller's response file. The outcome says
// what came: an answer (with its status, which the caller judges) in the response file, or why
// none; a failed request leaves no (new) response file. Every request is bounded: its body by
// [Network] MaxPageKB, its time by StallSeconds and RequestSeconds; a redirect is followed
// (at most 10) only within the origin of the request's URL; a raised cancel ends it at once.
#pragma once

#include <filesystem>
#include <string>

#include "common/net/request_cancel.h"
#include "common/net/request_outcome.h"
#include "common/net/trusted_certificates.h"
#include "common/settings.h"

namespace Unicommon {

// GET of a full https URL. Referer is the portal root + "/". No proxy. trust holds
// net.caFile's certificates (or the system's) for the requests of a run.
zlv::RequestOutcome GetHtml(const zlv::NetworkSettings& net, TrustedCertificates& trust,
                            const std::string& url, const std::filesystem::path& fileName,
                            zlv::RequestCancel* cancel = nullptr);

// HTTP/1.0 form POST of body to path on the portal, with the given referer, through the
// environment's proxy settings.
zlv::RequestOutcome PostForm(const zlv::NetworkSettings& net, TrustedCertificates& trust,
                             const std::string& body, const std::filesystem::path& fileName,
                             const std::string& path, const std::string& referer,
                             zlv::RequestCancel* cancel = nullptr);

// The same for a request on its own: the certificates are read for it alone.
zlv::RequestOutcome GetHtml(const zlv::NetworkSettings& net, const std::string& url,
                            const std::filesystem::path& fileName,
                            zlv::RequestCancel* cancel = nullptr);
zlv::RequestOutcome PostForm(const zlv::NetworkSettings& net, const std::string& body,
                             const std::filesystem::path& fileName, const std::string& path,
                             const std::string& referer, zlv::RequestCancel* cancel = nullptr);

}  // namespace Unicommon

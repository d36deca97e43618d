// The two request functions. Each request uses its own handle, sends the fixed browser-like
// headers and streams the body into the caller's response file. A failed request leaves no
// (new) response file, which is what callers test for; the text returned says why, for the
// user (empty when the response file was written). Every request is bounded: its body by
// [Network] MaxPageKB, its time by StallSeconds and RequestSeconds; a redirect is followed
// (at most 10) only within the origin of the request's URL; a raised cancel ends it at once.
#pragma once

#include <filesystem>
#include <string>

#include "common/request_cancel.h"
#include "common/settings.h"

namespace Unicommon {

// GET of a full https URL. Referer is the portal root + "/". No proxy.
std::string GetHtml(const zlv::NetworkSettings& net, const std::string& url,
                    const std::filesystem::path& fileName, zlv::RequestCancel* cancel = nullptr);

// HTTP/1.0 form POST of body to path on the portal, with the given referer, through the
// environment's proxy settings.
std::string PostForm(const zlv::NetworkSettings& net, const std::string& body,
                     const std::filesystem::path& fileName, const std::string& path,
                     const std::string& referer, zlv::RequestCancel* cancel = nullptr);

}  // namespace Unicommon

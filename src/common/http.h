// The two request functions. Each request uses its own handle, sends the fixed browser-like
// headers and streams the body into the caller's response file. A failed request leaves no
// (new) response file, which is what callers test for; the text returned says why, for the
// user (empty when the response file was written).
#pragma once

#include <filesystem>
#include <string>

#include "common/settings.h"

namespace Unicommon {

// GET of a full https URL. Referer is the portal root + "/". No proxy.
std::string GetHtml(const zlv::NetworkSettings& net, const std::string& url,
                    const std::filesystem::path& fileName);

// HTTP/1.0 form POST of body to path on the portal, with the given referer, through the
// environment's proxy settings.
std::string PostForm(const zlv::NetworkSettings& net, const std::string& body,
                     const std::filesystem::path& fileName, const std::string& path,
                     const std::string& referer);

}  // namespace Unicommon

/*
 * Wraps libcurl's URL parser. Parse reads the text once, copies out the scheme, host and port and
 * notes which optional parts are present, then keeps the parsed handle for WithPath. SameOrigin
 * compares only the copied strings.
 */
#include "common/net/url.h"

#include "common/ascii.h"

namespace zlv {
namespace {

// Gives none when libcurl reports the part missing or fails, and frees libcurl's copy once its own
// is taken.
std::optional<std::string> Part(CURLU* url, CURLUPart which, unsigned int flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string value(text);
  curl_free(text);
  return value;
}

}  // namespace

std::optional<Url> Url::Parse(std::string_view text) {
  std::shared_ptr<CURLU> parsed(curl_url(), Deleter{});
  if (!parsed ||
      curl_url_set(parsed.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  std::optional<std::string> scheme = Part(parsed.get(), CURLUPART_SCHEME);
  std::optional<std::string> host = Part(parsed.get(), CURLUPART_HOST);
  std::optional<std::string> port = Part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  Url url(std::move(parsed));
  url.scheme_ = std::move(*scheme);
  url.host_ = std::move(*host);
  url.port_ = std::move(*port);
  url.hasUser_ = Part(url.parsed_.get(), CURLUPART_USER).has_value();
  url.hasPassword_ = Part(url.parsed_.get(), CURLUPART_PASSWORD).has_value();
  url.hasQuery_ = Part(url.parsed_.get(), CURLUPART_QUERY).has_value();
  url.hasFragment_ = Part(url.parsed_.get(), CURLUPART_FRAGMENT).has_value();
  return url;
}

bool Url::SameOrigin(const Url& other) const {
  return ascii::EqualsNoCase(scheme_, other.scheme_) && ascii::EqualsNoCase(host_, other.host_) &&
         port_ == other.port_;
}

std::string Url::WithPath(const std::string& absolutePath) const {
  // Works on a duplicate, so the shared handle is never changed; clearing the query and fragment
  // leaves only the scheme, the authority and the new path.
  const std::unique_ptr<CURLU, Deleter> joined(curl_url_dup(parsed_.get()));
  if (!joined || curl_url_set(joined.get(), CURLUPART_PATH, absolutePath.c_str(), 0) != CURLUE_OK ||
      curl_url_set(joined.get(), CURLUPART_QUERY, nullptr, 0) != CURLUE_OK ||
      curl_url_set(joined.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK) {
    return {};
  }
  return Part(joined.get(), CURLUPART_URL).value_or(std::string());
}

}  // namespace zlv

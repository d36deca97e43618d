// An absolute URL as libcurl reads it. The settings' roots, the origin a form is posted to and
// the rule that keeps redirects at home all ask the parser that then makes the request, so that
// what they judge a host or a port to be is what the request reaches.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zlv {

class Url {
 public:
  // None when libcurl refuses the text as a URL (a relative one, a scheme it does not speak).
  static std::optional<Url> Parse(std::string_view text);

  const std::string& Scheme() const { return scheme_; }  // lower case
  const std::string& Host() const { return host_; }
  // The port as stated, else the scheme's own ("443" for https).
  const std::string& Port() const { return port_; }
  bool HasUser() const { return hasUser_; }
  bool HasPassword() const { return hasPassword_; }
  bool HasQuery() const { return hasQuery_; }
  bool HasFragment() const { return hasFragment_; }

  // Same scheme, host and port (case aside, a default port equal to a stated one): where a
  // redirect may lead without leaving the site.
  bool SameOrigin(const Url& other) const;

  // This URL up to its port (as written there: a stated default port stays) followed by
  // absolutePath, without this URL's own path, query and fragment. Empty if libcurl fails.
  std::string WithPath(const std::string& absolutePath) const;

 private:
  struct Deleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
  };
  explicit Url(std::shared_ptr<CURLU> parsed) : parsed_(std::move(parsed)) {}

  // Never changed once parsed: copies share it.
  std::shared_ptr<CURLU> parsed_;
  std::string scheme_, host_, port_;
  bool hasUser_ = false, hasPassword_ = false, hasQuery_ = false, hasFragment_ = false;
};

}  // namespace zlv

// What the one URL reader makes of the texts the settings, the form post and the redirect rule
// hand it.
#include "common/net/url.h"

#include <gtest/gtest.h>

namespace {

using zlv::Url;

TEST(Url, ReadsThePartsLibcurlWouldRequest) {
  struct Row {
    const char* text;
    const char* scheme;
    const char* host;
    const char* port;
    const char* withPath;  // WithPath("/addr/search_zip_api")
    bool user, password, query, fragment;
  };
  const Row rows[] = {
      {"https://portal.example", "https", "portal.example", "443",
       "https://portal.example/addr/search_zip_api", false, false, false, false},
      // The post keeps the root's own spelling of host and port, as the request line always had.
      {"HTTPS://Portal.Example:443/base/", "https", "Portal.Example", "443",
       "https://Portal.Example:443/addr/search_zip_api", false, false, false, false},
      {"https://127.0.0.1:8443/a?q=1#top", "https", "127.0.0.1", "8443",
       "https://127.0.0.1:8443/addr/search_zip_api", false, false, true, true},
      {"https://[::1]:8443", "https", "[::1]", "8443", "https://[::1]:8443/addr/search_zip_api",
       false, false, false, false},
      {"https://u:p@portal.example/", "https", "portal.example", "443",
       "https://u:p@portal.example/addr/search_zip_api", true, true, false, false},
      {"http://portal.example", "http", "portal.example", "80",
       "http://portal.example/addr/search_zip_api", false, false, false, false},
      {"https://portal.example:0", "https", "portal.example", "0",
       "https://portal.example:0/addr/search_zip_api", false, false, false, false},
  };
  // What libcurl refuses: no request could be made of it.
  for (const char* refused : {"/relative/path", "https://", "https://portal.example:65536",
                              "gopherx://portal.example", ""})
    EXPECT_FALSE(Url::Parse(refused)) << refused;
  // ASSERT_TRUE ends this pass before an empty optional is dereferenced, and SCOPED_TRACE tags
  // each failure with the row's text.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const std::optional<Url> url = Url::Parse(row.text);
    ASSERT_TRUE(url);
    EXPECT_EQ(row.scheme, url->Scheme());
    EXPECT_EQ(row.host, url->Host());
    EXPECT_EQ(row.port, url->Port());
    EXPECT_EQ(row.withPath, url->WithPath("/addr/search_zip_api"));
    EXPECT_EQ(row.user, url->HasUser());
    EXPECT_EQ(row.password, url->HasPassword());
    EXPECT_EQ(row.query, url->HasQuery());
    EXPECT_EQ(row.fragment, url->HasFragment());
  }
}

// Origins match when scheme, host and port agree regardless of case, and an explicit 443 counts
// the same as an https URL without a port.
TEST(Url, SameOriginIsSchemeHostAndPortCaseAside) {
  const Url root = *Url::Parse("https://Portal.Example/search/");
  struct Row {
    const char* target;
    bool same;
  };
  // The last two rows show that a host that only begins with the root's host, or user info
  // spelling it, is a different origin.
  const Row rows[] = {
      {"https://portal.example/other?x=1", true},
      {"HTTPS://PORTAL.EXAMPLE:443/", true},
      {"https://portal.example:8443/", false},
      {"http://portal.example/", false},
      {"https://evil.example/", false},
      {"https://portal.example.evil.example/", false},
      {"https://portal.example@evil.example/", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    const std::optional<Url> target = Url::Parse(row.target);
    ASSERT_TRUE(target);
    EXPECT_EQ(row.same, target->SameOrigin(root));
    // Each pair is checked both ways, so SameOrigin must give the same answer whichever URL it is
    // called on.
    EXPECT_EQ(row.same, root.SameOrigin(*target));
  }
}

}  // namespace

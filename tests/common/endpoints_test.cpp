// The texts the system sends to the three outside services.
#include "common/endpoints.h"

#include <gtest/gtest.h>

namespace {

using namespace zlv::endpoints;

// Each pair holds the expected text first and the built one second. The root is joined without
// adding or dropping a slash. Query parts are passed in already escaped and copied as they are. A
// listing code may contain '/' and becomes path segments ahead of the fixed sort query.
TEST(Endpoints, BuildsEveryPathAndQuery) {
  const std::string root = "https://portal.example:8443";
  const std::pair<std::string, std::string> cases[] = {
      {"&zip=1000001", AddressApiBody("1000001")},
      {"https://portal.example:8443/search/address/zip/", AddressApiReferer(root)},
      {"https://portal.example:8443/search/delivery/13101001/?sortCol=recommend&orderTyp=1",
       ListingUrl(root, "13101001")},
      {"https://portal.example:8443/search/delivery/13101001/14/?sortCol=recommend&orderTyp=1",
       ListingUrl(root, "13101001/14")},
      {"https://portal.example:8443/shopDetail/ab123", DetailUrl(root, "ab123")},
      {"https://portal.example:8443/", PortalReferer(root)},
      {"https://lookup.example/PostanWs.aspx?inputWords=%E6%9D%B1+1",
       PostalLookupUrl("https://lookup.example", "%E6%9D%B1+1")},
      {"https://zip.example/cgi-zip/zipcode.php?pref=13&addr=%E6",
       PostalSiteUrl("https://zip.example", "pref=13&addr=%E6")},
  };
  for (const auto& [expected, built] : cases) EXPECT_EQ(expected, built);
  // The address API path is a constant of its own, not built from a root.
  EXPECT_EQ("/addr/search_zip_api", kAddressApiPath);
}

}  // namespace

// Every path and query text the system sends to the three outside services, in one place.
#pragma once

#include <string>
#include <string_view>

namespace zlv::endpoints {

// Portal
inline constexpr std::string_view kAddressApiPath = "/addr/search_zip_api";
std::string AddressApiBody(std::string_view postalCode);     // "&zip=" + code
std::string AddressApiReferer(std::string_view portalRoot);  // root + "/search/address/zip/"
std::string ListingUrl(std::string_view portalRoot, std::string_view listingPath);
std::string DetailUrl(std::string_view portalRoot, std::string_view shopId);
std::string PortalReferer(std::string_view portalRoot);  // root + "/"
// Address-to-postal-code service; encodedQuery is already percent-encoded.
std::string PostalLookupUrl(std::string_view root, std::string_view encodedQuery);
// National postal-code search site: root + "/cgi-zip/zipcode.php?" + query.
std::string PostalSiteUrl(std::string_view root, std::string_view query);

}  // namespace zlv::endpoints

/*
 * Builds request URLs, bodies and referers by plain concatenation of a root, a fixed path and
 * caller-supplied text; nothing is encoded or checked here, so callers pass text already in the
 * form the service expects.
 */
#include "common/endpoints.h"

namespace zlv::endpoints {
namespace {

// Reserving the total length first lets the three appends run with a single allocation.
std::string Join(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string out;
  out.reserve(a.size() + b.size() + c.size());
  out.append(a).append(b).append(c);
  return out;
}

}  // namespace

std::string AddressApiBody(std::string_view postalCode) { return Join("&zip=", postalCode); }

std::string AddressApiReferer(std::string_view portalRoot) {
  return Join(portalRoot, "/search/address/zip/");
}

std::string ListingUrl(std::string_view portalRoot, std::string_view listingPath) {
  // The listing path sits between the fixed prefix and a fixed sort query: root R and path p give
  // R/search/delivery/p/?sortCol=recommend&orderTyp=1.
  return Join(portalRoot, "/search/delivery/", listingPath) + "/?sortCol=recommend&orderTyp=1";
}

std::string DetailUrl(std::string_view portalRoot, std::string_view shopId) {
  return Join(portalRoot, "/shopDetail/", shopId);
}

std::string PortalReferer(std::string_view portalRoot) { return Join(portalRoot, "/"); }

std::string PostalLookupUrl(std::string_view root, std::string_view encodedQuery) {
  return Join(root, "/PostanWs.aspx?inputWords=", encodedQuery);
}

std::string PostalSiteUrl(std::string_view root, std::string_view query) {
  return Join(root, "/cgi-zip/zipcode.php?", query);
}

}  // namespace zlv::endpoints

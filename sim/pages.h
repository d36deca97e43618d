// The bodies the simulator serves, each built from the world model (UTF-8).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sim/world.h"

namespace zlv::sim {

// Answer of the portal's address API to a form body "&zip=NNNNNNN": one line of JSON.
std::string AddressAnswerJson(const World& world, std::string_view formBody);

// Listing page of a listing path (area code, optionally "/" genre code); nullopt: no such page.
std::optional<std::string> ListingPage(const World& world, std::string_view listingPath);
// The genre index of a portal genre code, or nullopt.
std::optional<int> GenreIndexOfCode(std::string_view code);

// Detail page of a shop ID; nullopt: no such shop.
std::optional<std::string> DetailPage(const World& world, std::string_view shopId);

// Address-to-postal-code service answer for a decoded query (UTF-8).
std::string PostalLookupAnswer(const World& world, std::string_view query);

// National postal-code search site: the page for a decoded query string's parameters.
std::string PostalSitePage(const World& world, std::string_view rawQuery);

// A plain page for errors and the portal's front page.
std::string SimplePage(const std::string& title, const std::string& text);

}  // namespace zlv::sim

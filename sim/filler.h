// The bulk around a portal page that real pages carry (styles, scripts, navigation, footer),
// so that parsers meet pages of real size and shape. None of it holds a marker the system
// reads.
#pragma once

#include <string>

namespace zlv::sim {

// From the doctype to the opening <body> line.
std::string PageHead(const std::string& title);
// The site header with the genre menu.
std::string SiteHeader();
// Footer, closing scripts and the end of the document; stateJson is embedded as page state
// and padded so that the page reaches a realistic size.
std::string SiteFooter(const std::string& stateJson, std::size_t minStateBytes);

}  // namespace zlv::sim

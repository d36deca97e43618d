// Usage: compare_pages save DB DIR
//        compare_pages parse DIR RESULTS REPEAT
#include <iostream>
#include <string>

#include "compare_pages.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "save" && argc == 4) return zlv::compare::SavePages(argv[2], argv[3]);
  if (mode == "parse" && argc == 5)
    return zlv::compare::ParsePages(argv[2], argv[3], std::stoi(argv[4]));
  std::cerr << "usage: compare_pages save DB DIR | parse DIR RESULTS REPEAT\n";
  return 2;
}

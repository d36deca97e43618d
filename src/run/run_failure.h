// A failure that ends the run (the output file); the worker reports it to the front end as the
// run's error.
#pragma once

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace zlv {

class RunFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "出力ファイル <file> <what>（<system error text>）".
inline std::string FileProblem(const char* what, const std::filesystem::path& file, int error) {
  return "出力ファイル " + file.string() + " " + what + "（" + std::strerror(error) + "）";
}

}  // namespace zlv

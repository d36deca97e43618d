// zlv-sim started for one test: a loopback HTTPS stand-in for the three web services.
#pragma once

#include <QProcess>
#include <filesystem>
#include <string>

namespace zlv::test {

class SimServer {
 public:
  // Starts the simulator in folder with the given reference database; RootUrl() is empty
  // when it did not come up.
  SimServer(const std::filesystem::path& folder, const std::filesystem::path& database);
  ~SimServer();
  const std::string& RootUrl() const { return rootUrl_; }
  std::filesystem::path CaFile() const { return folder_ / "ca.pem"; }

 private:
  std::filesystem::path folder_;
  QProcess process_;
  std::string rootUrl_;
};

}  // namespace zlv::test

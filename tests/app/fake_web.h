// Webs of the tests' own, for runs whose end the test decides: one that never answers and
// cannot be interrupted (it waits at a gate the test opens, whatever cancel the worker raises;
// it stands for whatever could keep a worker from ending when told), one that answers every
// request with an empty page, and one where every request fails.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "common/net/fetch.h"

namespace zlv::test {

class Gate {
 public:
  // Blocks until Open().
  void Pass();
  void Open();
  // True once a caller has come to the gate.
  bool Reached() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  int reached_ = 0;
};

class StuckFetcher : public Fetcher {
 public:
  explicit StuckFetcher(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
  RequestOutcome GetHtml(const std::string& url, const std::filesystem::path& file) override;
  RequestOutcome PostForm(const std::string& body, const std::filesystem::path& file,
                          const std::string& path, const std::string& referer) override;

 private:
  std::shared_ptr<Gate> gate_;
};

class EmptyPageFetcher : public Fetcher {
 public:
  RequestOutcome GetHtml(const std::string& url, const std::filesystem::path& file) override;
  RequestOutcome PostForm(const std::string& body, const std::filesystem::path& file,
                          const std::string& path, const std::string& referer) override;
};

class FailingFetcher : public Fetcher {
 public:
  explicit FailingFetcher(std::string cause) : cause_(std::move(cause)) {}
  RequestOutcome GetHtml(const std::string&, const std::filesystem::path&) override {
    return FailedAs(Outcome::kOther, cause_);
  }
  RequestOutcome PostForm(const std::string&, const std::filesystem::path&, const std::string&,
                          const std::string&) override {
    return FailedAs(Outcome::kOther, cause_);
  }

 private:
  std::string cause_;
};

}  // namespace zlv::test

/*
 * Gives the test webs their behaviour: a gate that holds each caller until the test opens it, a
 * fetcher that waits there before failing, and one that answers with an empty file.
 */
#include "fake_web.h"

#include "temp_dir.h"

namespace zlv::test {

void Gate::Pass() {
  std::unique_lock lock(mutex_);
  ++reached_;
  // Counted before waiting, so Reached() turns true while the caller is still held; a Pass after
  // Open returns at once.
  opened_.wait(lock, [this] { return open_; });
}

void Gate::Open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  opened_.notify_all();
}

bool Gate::Reached() const {
  std::lock_guard lock(mutex_);
  return reached_ > 0;
}

RequestOutcome StuckFetcher::GetHtml(const std::string&, const std::filesystem::path&) {
  gate_->Pass();
  return FailedAs(Outcome::kOther, "no answer");
}

RequestOutcome StuckFetcher::PostForm(const std::string&, const std::filesystem::path&,
                                      const std::string&, const std::string&) {
  gate_->Pass();
  return FailedAs(Outcome::kOther, "no answer");
}

RequestOutcome EmptyPageFetcher::GetHtml(const std::string&, const std::filesystem::path& file) {
  WriteFile(file, "");
  return Answered();
}

RequestOutcome EmptyPageFetcher::PostForm(const std::string&, const std::filesystem::path& file,
                                          const std::string&, const std::string&) {
  WriteFile(file, "");
  return Answered();
}

}  // namespace zlv::test

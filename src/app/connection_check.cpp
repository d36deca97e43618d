#include "app/connection_check.h"

#include <QTemporaryDir>
#include <filesystem>
#include <utility>

#include "common/net/http.h"
#include "common/net/request_outcome.h"

namespace Unizelvino {
namespace {

RootAnswer Answer(int field, const zlv::RequestOutcome& outcome) {
  // Whatever status came, the service is there: the check is about reaching it.
  if (outcome.Ok() || outcome.kind == zlv::Outcome::kHttpStatus)
    return {field, "応答あり（HTTP " + std::to_string(outcome.status) + "）", {}};
  // A certificate that could not be checked is most often a missing or wrong certificate file.
  if (outcome.kind == zlv::Outcome::kTls)
    return {field, zlv::OutcomeSentence(outcome) + "。証明書ファイル（CaFile）を確かめてください",
            outcome.detail};
  // Nothing reached at that address: most often a mistyped address or port, or no network.
  if (outcome.kind == zlv::Outcome::kConnect || outcome.kind == zlv::Outcome::kTimeout)
    return {
        field,
        zlv::OutcomeSentence(outcome) +
            "。アドレスとポート番号が正しいか、ネットワークにつながっているかを確かめてください",
        outcome.detail};
  return {field, zlv::OutcomeSentence(outcome), outcome.detail};
}

}  // namespace

ConnectionCheck::ConnectionCheck(zlv::NetworkSettings net, std::vector<RootToCheck> roots,
                                 std::function<void()> notify)
    : notify_(std::move(notify)),
      thread_([this, net = std::move(net), roots = std::move(roots)] { Work(net, roots); }) {}

ConnectionCheck::~ConnectionCheck() {
  cancel_.Raise();
  thread_.join();
}

std::vector<RootAnswer> ConnectionCheck::TakeAnswers() {
  std::lock_guard lock(mutex_);
  return std::exchange(answers_, {});
}

bool ConnectionCheck::Finished() {
  std::lock_guard lock(mutex_);
  return finished_;
}

void ConnectionCheck::Work(const zlv::NetworkSettings& net, const std::vector<RootToCheck>& roots) {
  const QTemporaryDir scratch;
  const std::filesystem::path folder = scratch.path().toStdString();
  for (const RootToCheck& each : roots) {
    if (cancel_.Raised()) break;
    const zlv::RequestOutcome outcome = Unicommon::GetHtml(
        net, each.root + "/", folder / ("answer" + std::to_string(each.field)), &cancel_);
    {
      std::lock_guard lock(mutex_);
      answers_.push_back(Answer(each.field, outcome));
    }
    notify_();
  }
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  notify_();
}

}  // namespace Unizelvino

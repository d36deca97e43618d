// The requests of 接続を確認: one GET of each given root's "/", in turn, on a thread of their
// own, so that the dialog and the window stay live while a server is slow to answer. The
// answers cross to the window's thread under a mutex: Qt's events only say that there are some.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/net/request_cancel.h"
#include "common/settings.h"

namespace Unizelvino {

struct RootToCheck {
  int field;         // the dialog's field the root came from
  std::string root;  // https root, no trailing slash
};

struct RootAnswer {
  int field;
  std::string text;     // for the user (UTF-8): the answer's status, or why none came
  std::string details;  // the library's or the system's own words (often English); may be empty
};

class ConnectionCheck {
 public:
  // Starts at once. notify is called on the check's thread after each answer and once more at
  // the end; it only tells, the answers are taken here.
  ConnectionCheck(zlv::NetworkSettings net, std::vector<RootToCheck> roots,
                  std::function<void()> notify);
  // Cancels what is still to come and waits for the thread: notify is not called after this.
  ~ConnectionCheck();
  ConnectionCheck(const ConnectionCheck&) = delete;
  ConnectionCheck& operator=(const ConnectionCheck&) = delete;

  // Ends the request in progress at once and skips the ones not yet made.
  void Cancel() { cancel_.Raise(); }
  // The answers that came since the last call.
  std::vector<RootAnswer> TakeAnswers();
  // True once the last answer has come (or the check was cancelled).
  bool Finished();

 private:
  void Work(const zlv::NetworkSettings& net, const std::vector<RootToCheck>& roots);

  std::function<void()> notify_;
  zlv::RequestCancel cancel_;
  std::mutex mutex_;
  std::vector<RootAnswer> answers_;
  bool finished_ = false;
  std::thread thread_;  // last: it starts once the rest is there
};

}  // namespace Unizelvino

// The worker's requests: the scratch file, the fetcher, the fixed pause, the lines read back.
#include <chrono>

#include "common/endpoints.h"
#include "common/response_file.h"
#include "scrape/my_thread.h"

namespace zlv {

std::vector<std::string> TMyThread::GetAndRead(const std::string& url, int pauseMs) {
  RemoveResponseFile(tmpFileName);
  fetcher.GetHtml(url, tmpFileName);
  Pause(pauseMs);
  std::vector<std::string> lines;
  LoadLines(tmpFileName, lines);
  return lines;
}

std::vector<std::string> TMyThread::PostAndRead(const std::string& body, int pauseMs) {
  RemoveResponseFile(tmpFileName);
  fetcher.PostForm(body, tmpFileName, std::string(endpoints::kAddressApiPath),
                   endpoints::AddressApiReferer(config.network.portalRoot));
  Pause(pauseMs);
  std::vector<std::string> lines;
  LoadLines(tmpFileName, lines);
  return lines;
}

// A termination request ends the pause early: the request has finished by then, and with the
// flag set every parser stops at its first piece, so which requests are made and what is
// written stay the same as after the full pause.
void TMyThread::Pause(int baseMs) {
  const long long ms = ScaledPauseMs(baseMs, config.network.pauseScale);
  if (ms <= 0) return;
  std::unique_lock<std::mutex> lock(pauseMutex);
  pauseWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Terminated(); });
}

}  // namespace zlv

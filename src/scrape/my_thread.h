// The worker of one run: walks the target postal codes and genre entries, resolves delivery
// addresses, reads listing and detail pages, completes addresses and postal codes, and writes
// one CSV record per new shop. It reaches its front end only through RunHost, and only from
// its own thread. Cancelling is cooperative: Terminate() is honoured between requests and
// pieces of a page, never in the middle of a request.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scrape/cancel_flag.h"
#include "scrape/csv_file.h"
#include "scrape/requested_listings.h"
#include "scrape/run_config.h"
#include "scrape/run_host.h"

namespace zlv {

class TMyThread {
 public:
  TMyThread(RunConfig config, RunHost& host);
  // Asks a running worker to stop and waits for it.
  ~TMyThread();
  TMyThread(const TMyThread&) = delete;
  TMyThread& operator=(const TMyThread&) = delete;

  // Runs Execute on a thread of its own.
  void Start();
  // The termination request; safe from any thread, including a pause in progress.
  void Terminate();
  bool Terminated() const { return terminated.load(); }
  // Waits until the thread body has returned (after its NotifyEnd).
  void WaitFor();

  // True from the start of Execute until just before NotifyEnd.
  bool Running() const { return running.load(); }
  bool ShopsWritten() const { return shopsWritten.load(); }

  // The thread body; Start runs it, a front end may also call it on a thread of its own.
  void Execute();

 private:
  // Run driver
  void RunScrape();
  void WalkTargets(const std::vector<int>& genreEntries);
  void SelectTargets();
  void InitProgress();
  void StepProgress();
  void NotifyEnd(const RunOutcome& outcome);
  // Postal code to delivery addresses
  void ResolvePostalCode(const std::string& postalCode, const std::string& areaCityName, int genre);
  // Listing and de-duplication
  void ScrapeShopList(const std::string& listingPath);
  void ShowShopProgress();
  void CheckShopKnown();
  // Detail page, address completion and postal code
  void ScrapeShopDetail(const std::string& shopId);
  void LookupAreaName();
  std::string FindShopPostalCode(const std::string& address);

  // Requests: each removes the scratch file first, so a failed request is never answered by
  // an earlier response; then the caller's fixed pause, then the lines read back (empty when
  // the request failed).
  std::vector<std::string> GetAndRead(const std::string& url, int pauseMs);
  std::vector<std::string> PostAndRead(const std::string& body, int pauseMs);
  void Pause(int baseMs);
  void WriteRecord();

  RunConfig config;
  RunHost& host;

  // Run state
  std::filesystem::path tmpFileName;  // db/tmp.dat under the program folder
  CsvFile outFile;
  std::vector<std::string> targetList;  // "PostNum,AreaNameCityName", query order
  int unitTotal = 0;
  int shopCount = 0;
  int shopIndex = 0;
  bool shopKnown = false;
  std::string syncText;
  std::string statusText;
  CsvFields csvFields;
  // In place of a single remembered last address: every listing of this run, so that each
  // genre entry reads each address once.
  RequestedListings requestedListings;
  int rowsWritten = 0;

  std::atomic<bool> running{false};
  std::atomic<bool> shopsWritten{false};
  CancelFlag terminated{false};
  std::atomic<bool> cancelRequested{false};  // Terminate() from outside, not the own one at the end
  std::mutex pauseMutex;
  std::condition_variable pauseWake;
  std::thread thread;
};

}  // namespace zlv

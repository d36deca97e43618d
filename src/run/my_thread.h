// The worker of one run: walks the target postal codes and genre entries, resolves delivery
// addresses, reads listing and detail pages, completes addresses and postal codes, and writes
// one CSV record per new shop. It reaches its front end only through RunHost and the web only
// through a Fetcher, both from its own thread. Terminate() ends a web request in progress at
// once and is honoured between requests and pieces of a page.
//
// A shop travels as arguments: its ID from the listing (ScrapeShopList) to the history check
// (CheckShopKnown) and the detail page (ScrapeShopDetail), its record from the listing block
// through the detail page to WriteRecord. Members hold only what the whole run shares.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/net/fetch.h"
#include "output/csv_file.h"
#include "portal/cancel_flag.h"
#include "portal/carried_page.h"
#include "run/listing_memory.h"
#include "run/request_tally.h"
#include "run/run_config.h"
#include "run/run_counts.h"
#include "run/run_host.h"

namespace zlv {

// What the shops of one listing share: the status line's text, the genre label their records
// get, and the prefecture of the postal code being walked (for cities of the same name).
struct ListingContext {
  std::string statusText;
  std::string genreLabel;
  std::string walkedAreaName;
};

class TMyThread {
 public:
  // Requests go to the web through config.network.
  TMyThread(RunConfig config, RunHost& host);
  // Requests go to fetcher, which must outlive the worker.
  TMyThread(RunConfig config, RunHost& host, Fetcher& fetcher);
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

  // The thread body; Start runs it, a front end may also call it on a thread of its own.
  void Execute();

 private:
  // Run driver
  void RunScrape();
  void EndOutput(bool finished, RunOutcome& outcome);
  void WalkTargets(const std::vector<TargetRow>& targets, const std::vector<int>& genreEntries);
  static RunPosition PositionOf(const TargetRow& target, int genre);
  RunCounts CountsNow();
  bool PartAllFailed() const;
  int FailedPages() const;
  std::vector<TargetRow> SelectTargets();
  void InitProgress(int unitTotal);
  void StepProgress();
  void NotifyEnd(const RunOutcome& outcome);
  // Postal code to delivery addresses: the target's address answer is asked for once and kept
  // in answerOfTarget for the target's following genres (it does not depend on the genre).
  struct Response;
  void ResolvePostalCode(const TargetRow& target, int genre,
                         std::optional<Response>& answerOfTarget);
  // Listing and de-duplication
  void ScrapeShopList(const std::string& listingPath, const ListingContext& listing);
  void ShowShopProgress(const std::string& statusText, int shopIndex, int shopCount);
  void NoteUnreadablePage(int& inARow, const char* pageKind, const char* what);
  bool CheckShopKnown(const std::string& shopId);
  // Detail page, address completion, postal code and the record
  void ScrapeShopDetail(const std::string& shopId, const ListingContext& listing, ShopText shop);
  std::string LookupAreaName(const std::string& address, const std::string& walkedAreaName);
  // The postal code (empty when none is found); nullopt when a cancel came before its answer.
  std::optional<std::string> FindShopPostalCode(const std::string& address);
  void WriteRecord(const ShopText& shop, bool detailsRead);

  // Requests: each waits what is left of the previous answer's pause, removes the scratch file
  // (so that a failed request is never answered by an earlier response), and reads the lines
  // back; its own pause is left for the next request to wait. Each request sent is counted in
  // the run's tally under its kind.
  struct Response {
    std::vector<std::string> lines;  // empty unless answered
    RequestOutcome outcome;
    bool answered = false;  // an answer the request takes came (its status judged)
    bool gone = false;      // that answer says the page is gone (404, 410)
    bool cutOff = false;    // the user's cancel ended the request before its answer, or before
                            // it was sent
  };
  Response GetAndRead(const std::string& url, RequestKind kind, int pauseMs);
  Response PostAndRead(const std::string& body, int pauseMs);
  Response Request(RequestKind kind, int pauseMs, const std::function<RequestOutcome()>& send);
  // Waits until the latest answer's pause has passed; false when the termination request ended
  // the wait (or had come before it), and nothing is to be sent.
  bool WaitOutPause();
  // Counts a server's request to wait; false when waiting ms more would take this part of the
  // run past [Network] MaxServerWaitMinutes of such waits (the run then stops).
  bool ServerWaitAllowed(long long ms, const RequestOutcome& outcome);
  // The wait before try retry + 1, shown to the user while it lasts.
  void WaitBeforeRetry(long long ms, const RequestOutcome& outcome, int retry);
  // Sleeps, woken at once by the termination request; the seconds slept.
  double WaitMs(long long ms);
  double WaitUntil(std::chrono::steady_clock::time_point end);

  RunConfig config;
  RunHost& host;
  RequestCancel requestCancel;          // raised by Terminate: ends the web request in progress
  std::unique_ptr<Fetcher> ownFetcher;  // when the worker makes its own
  Fetcher& fetcher;

  // Run state
  std::filesystem::path tmpFileName;  // db/tmp.dat under the program folder
  // The characters of this run's pages that CP932 cannot hold, for the formats that hold them.
  cp932::CarryTable carry;
  // In place of a single remembered last address: every listing this run has read.
  ListingMemory listingMemory;
  // Every shop this run has met: a shop in several listings is read once, whether or not its
  // record made it into the history.
  std::set<std::string> shopsSeen;
  RunCounts counts;     // the whole run's, a resumed run's included
  RunCounts partStart;  // the counts when this part of the run began (its start or resume)
  std::chrono::steady_clock::time_point partClock;
  // The latest answer's end plus the pause it asks for: no request goes before it. The work on
  // that answer (reading, parsing, the history and the run's record) falls inside the pause.
  std::chrono::steady_clock::time_point pauseEnd;
  int emptyListingsInARow = 0;      // listings stating shops but giving none
  int namelessDetailsInARow = 0;    // detail pages without a labelled item
  int unreadableAnswersInARow = 0;  // address answers without a piece the walk reads

  CancelFlag terminated{false};
  std::atomic<bool> cancelRequested{false};  // Terminate() from outside, not the own one at the end
  std::mutex pauseMutex;
  std::condition_variable pauseWake;
  std::thread thread;
};

}  // namespace zlv

// The worker: thread life and the walk over (postal code, genre entry) pairs; postal code to
// delivery addresses; the listing and its de-duplication; the detail page, postal code and
// record of a new shop; the requests and their pauses.
#include "scrape/my_thread.h"

#include <cerrno>
#include <chrono>
#include <string>

#include "common/cp932.h"
#include "common/endpoints.h"
#include "common/reference_lists.h"
#include "common/response_file.h"
#include "common/text_utils.h"
#include "scrape/address_answer.h"
#include "scrape/detail_page.h"
#include "scrape/genre_codes.h"
#include "scrape/listing_page.h"
#include "scrape/postal_lookup.h"
#include "scrape/run_failure.h"
#include "scrape/status_line.h"
#include "store/store.h"

namespace zlv {
namespace {

const std::string kSeparator = " - ";

std::string ListingPath(const std::string& areaCode, int genre) {
  return genre == kAllGenres ? areaCode : areaCode + "/" + GetGenreCode(genre);
}

}  // namespace

// ---- Thread life, the walk, the end

TMyThread::TMyThread(RunConfig runConfig, RunHost& runHost)
    : config(std::move(runConfig)),
      host(runHost),
      ownFetcher(std::make_unique<HttpFetcher>(config.network, &requestCancel)),
      fetcher(*ownFetcher),
      tmpFileName(ScratchFile(config.programFolder)) {}

TMyThread::TMyThread(RunConfig runConfig, RunHost& runHost, Fetcher& runFetcher)
    : config(std::move(runConfig)),
      host(runHost),
      fetcher(runFetcher),
      tmpFileName(ScratchFile(config.programFolder)) {}

TMyThread::~TMyThread() {
  if (thread.joinable()) {
    Terminate();
    thread.join();
  }
}

void TMyThread::Start() {
  thread = std::thread([this] { Execute(); });
}

void TMyThread::Terminate() {
  {
    std::lock_guard<std::mutex> lock(pauseMutex);
    cancelRequested = true;
    terminated = true;
  }
  pauseWake.notify_all();
  requestCancel.Raise();
}

void TMyThread::WaitFor() {
  if (thread.joinable()) thread.join();
}

void TMyThread::Execute() {
  running = true;
  RemoveResponseFile(tmpFileName);  // what a killed run left behind
  RunOutcome outcome;
  try {
    const std::string problem = CheckRunConfig(config);
    if (!problem.empty()) throw RunFailure(problem);
    RunScrape();
  } catch (const StoreError& e) {
    outcome.error = std::string("データベースの処理に失敗しました（") + e.what() + "）";
  } catch (const std::exception& e) {
    outcome.error = e.what();
  }
  if (outFile.IsOpen() && !outFile.Close() && outcome.error.empty())
    outcome.error = FileProblem("を閉じられませんでした", config.outFile, errno);
  RemoveResponseFile(tmpFileName);
  outcome.cancelled = cancelRequested;
  outcome.requests = requests;
  if (outcome.error.empty() && !outcome.cancelled && requests.AllFailed())
    outcome.error = AllRequestsFailedText(requests);
  running = false;
  terminated = true;
  NotifyEnd(outcome);
}

void TMyThread::RunScrape() {
  listingMemory.Clear();
  shopsSeen.clear();
  rowsWritten = 0;
  requests = {};
  if (!outFile.Open(config.outFile))
    throw RunFailure(FileProblem("を作成できませんでした", config.outFile, errno));
  if (!outFile.WriteCsvHeader())
    throw RunFailure(FileProblem("に書き込めませんでした", config.outFile, errno));
  const std::vector<TargetRow> targets = SelectTargets();

  std::vector<int> genreEntries;
  if (config.selection.allGenres) {
    genreEntries.push_back(kAllGenres);
  } else {
    for (int genre : config.selection.genres) {
      if (genre >= 0 && genre < kGenreCount) genreEntries.push_back(genre);
    }
  }

  if (!targets.empty() && !genreEntries.empty()) {
    InitProgress(static_cast<int>(targets.size() * genreEntries.size()));
    WalkTargets(targets, genreEntries);
  }
  if (!outFile.Close())
    throw RunFailure(FileProblem("を閉じられませんでした", config.outFile, errno));
}

// The postal code loop is the outer one: every genre entry of a postal code comes before the
// next postal code.
void TMyThread::WalkTargets(const std::vector<TargetRow>& targets,
                            const std::vector<int>& genreEntries) {
  for (const TargetRow& target : targets) {
    for (int genre : genreEntries) {
      StepProgress();
      ResolvePostalCode(target, genre);
      if (Terminated()) return;
    }
  }
}

std::vector<TargetRow> TMyThread::SelectTargets() { return host.SelectTargets(config.selection); }

void TMyThread::InitProgress(int unitTotal) { host.InitProgress(unitTotal); }

void TMyThread::StepProgress() { host.StepProgress(); }

// The last call of the thread body: nothing may escape it, and there is no one left to tell.
void TMyThread::NotifyEnd(const RunOutcome& outcome) {
  RunOutcome withRows = outcome;
  withRows.rowsWritten = rowsWritten;
  withRows.shopsWritten = rowsWritten > 0;
  try {
    host.NotifyEnd(withRows);
  } catch (...) {
  }
}

// ---- Postal code to delivery addresses: the address API, and one listing per new address

void TMyThread::ResolvePostalCode(const TargetRow& target, int genre) {
  const std::vector<std::string> lines =
      PostAndRead(endpoints::AddressApiBody(target.postNum), kAddressPauseMs).lines;
  if (lines.empty()) return;
  const AddressAnswer answer = ParseAddressAnswer(cp932::FromUtf8(cp932::Trim(lines.front())));

  // The answer's walk tests the termination request after every piece; an address or the
  // failure at piece i is reached only when no request came in before it.
  for (const DeliveryAddress& address : answer.addresses) {
    if (Terminated()) return;
    const std::string listingPath = ListingPath(address.areaCode, genre);
    if (listingMemory.AlreadyRead(listingPath)) continue;
    ScrapeShopList(listingPath,
                   {address.address + kSeparator + GenreLabel(genre), GenreLabel(genre),
                    target.areaName});
  }
  if (!answer.failed || (answer.failedItem > 0 && Terminated())) return;
  ShowShopProgress(target.areaName + target.cityName + kSeparator + GenreLabel(genre), 0, 0);
}

// ---- The listing page of one delivery address (and genre), and the de-duplication of its shops

void TMyThread::ScrapeShopList(const std::string& listingPath, const ListingContext& listing) {
  const std::string& statusText = listing.statusText;
  Response listingPage = GetAndRead(endpoints::ListingUrl(config.network.portalRoot, listingPath),
                                    RequestKind::kListing, kListingPauseMs);
  if (listingPage.answered) listingMemory.MarkRead(listingPath);
  const PagePieces pieces(std::move(listingPage.lines));
  // Only this one page of the listing is read; there is no paging.
  const int shopCount = ParseShopCount(pieces, &terminated);
  int shopIndex = 0;
  if (Terminated() || shopCount < 1) {
    ShowShopProgress(statusText, shopIndex, shopCount);
    return;
  }
  WalkListingShops(pieces, shopCount, shopIndex, &terminated,
                   [&](const std::string& shopId, std::size_t k) {
                     ShowShopProgress(statusText, shopIndex, shopCount);
                     if (!shopsSeen.insert(shopId).second || CheckShopKnown(shopId)) return;
                     ScrapeShopDetail(shopId, listing, ReadShopBlock(pieces, k, &terminated));
                   });
}

void TMyThread::ShowShopProgress(const std::string& statusText, int shopIndex, int shopCount) {
  host.ShowShopProgress(StatusLine(statusText, shopIndex, shopCount));
}

// Only a shop whose record was written is in the history (WriteRecord puts it there).
bool TMyThread::CheckShopKnown(const std::string& shopId) { return host.CheckShopKnown(shopId); }

// ---- The detail page of one new shop, its postal code, and its record

// A shop whose detail page or postal look-up the user's cancel cut off is neither written nor
// recorded: the next run collects it whole. A cancel between requests still writes what came.
void TMyThread::ScrapeShopDetail(const std::string& shopId, const ListingContext& listing,
                                 CsvFields fields) {
  const std::string url = endpoints::DetailUrl(config.network.portalRoot, shopId);
  const Response detail = GetAndRead(url, RequestKind::kDetail, kDetailPauseMs);
  if (detail.cutOff) return;
  if (!detail.lines.empty()) {
    ParseDetailPage(
        PagePieces(detail.lines), fields,
        [&](const std::string& address) { return LookupAreaName(address, listing.walkedAreaName); },
        &terminated);
  }
  const std::string& address = fields[CsvColumn::kAddress];
  if (!address.empty() && !Terminated()) {
    const std::optional<std::string> postalCode = FindShopPostalCode(address);
    if (!postalCode) return;
    fields[CsvColumn::kPostalCode] = *postalCode;
  }
  fields[CsvColumn::kShopId] = shopId;
  fields[CsvColumn::kDetailUrl] = url;
  AppendGenreLabel(fields[CsvColumn::kGenre], listing.genreLabel);
  WriteRecord(fields);
}

std::string TMyThread::LookupAreaName(const std::string& address,
                                      const std::string& walkedAreaName) {
  return host.LookupAreaName(address, walkedAreaName);
}

std::optional<std::string> TMyThread::FindShopPostalCode(const std::string& address) {
  // Without the service configured the column stays empty and nothing is sent.
  if (config.network.postalLookupRoot.empty()) return std::string();
  const std::optional<std::string> query = PostalQueryText(address);
  if (!query) return std::string();
  const std::string url = endpoints::PostalLookupUrl(config.network.postalLookupRoot,
                                                     Unicommon::UrlEncode(cp932::ToUtf8(*query)));
  const Response answer = GetAndRead(url, RequestKind::kPostalCode, kPostalPauseMs);
  if (answer.cutOff) return std::nullopt;
  if (answer.lines.empty()) return std::string();
  return PostalCodeFromAnswer(answer.lines.front());
}

// The history claims a shop only once its whole record is on the disk: a shop whose record was
// not written (a kill, a failed write) is collected by the next run.
void TMyThread::WriteRecord(const CsvFields& fields) {
  if (!outFile.WriteCsvRecord(fields) || !outFile.SyncToDisk()) {
    throw RunFailure(FileProblem("に書き込めませんでした", config.outFile, errno) +
                     "。取得を中止しました（それまでに " + std::to_string(rowsWritten) +
                     " 件を書き込みました）");
  }
  ++rowsWritten;
  host.RecordShopWritten(fields[CsvColumn::kShopId]);
}

// ---- Requests: the scratch file, the fetcher, the fixed pause, the lines read back

TMyThread::Response TMyThread::GetAndRead(const std::string& url, RequestKind kind,
                                          int pauseMs) {
  RemoveResponseFile(tmpFileName);
  const std::string failureCause = fetcher.GetHtml(url, tmpFileName);
  return ReadResponse(kind, failureCause, pauseMs);
}

TMyThread::Response TMyThread::PostAndRead(const std::string& body, int pauseMs) {
  RemoveResponseFile(tmpFileName);
  const std::string failureCause =
      fetcher.PostForm(body, tmpFileName, std::string(endpoints::kAddressApiPath),
                       endpoints::AddressApiReferer(config.network.portalRoot));
  return ReadResponse(RequestKind::kAddressAnswer, failureCause, pauseMs);
}

// A request failed when it left no response file, whatever the fetcher said; it was cut off
// when it failed with the cancel raised.
TMyThread::Response TMyThread::ReadResponse(RequestKind kind, const std::string& failureCause,
                                            int pauseMs) {
  Response response;
  response.cutOff = !std::filesystem::exists(tmpFileName) && requestCancel.Raised();
  Pause(pauseMs);
  response.answered = LoadLines(tmpFileName, response.lines);
  requests.Count(kind, response.answered, failureCause);
  return response;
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

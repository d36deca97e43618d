// The worker: thread life and the walk over (postal code, genre entry) pairs; postal code to
// delivery addresses; the listing and its de-duplication; the detail page, postal code and
// record of a new shop; the requests and their pauses.
#include "run/my_thread.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "common/cp932.h"
#include "common/endpoints.h"
#include "common/program_files.h"
#include "common/reference_lists.h"
#include "common/response_file.h"
#include "common/retry_wait.h"
#include "common/text_utils.h"
#include "portal/address_answer.h"
#include "portal/detail_page.h"
#include "portal/genre_codes.h"
#include "portal/listing_page.h"
#include "portal/postal_lookup.h"
#include "run/run_estimate.h"
#include "run/run_failure.h"
#include "run/run_waits.h"
#include "run/status_line.h"
#include "store/store.h"

namespace zlv {
namespace {

const std::string kSeparator = " - ";

std::string ListingPath(const std::string& areaCode, int genre) {
  return genre == kAllGenres ? areaCode : areaCode + "/" + GetGenreCode(genre);
}

// error with more after it, less the lines of more that error already says: a file gone since
// the last record is told by the record's failure and again by the output's end. Nothing else
// changes: without such a line it is error, a line end, then more.
std::string WithLinesNotSaid(const std::string& error, const std::string& more) {
  std::string added;
  bool first = true;
  for (std::size_t start = 0; start <= more.size();) {
    const std::size_t end = std::min(more.find('\n', start), more.size());
    const std::string line = more.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && error.find(line) != std::string::npos) continue;
    added += (first ? "" : "\n") + line;
    first = false;
  }
  if (added.empty()) return error;
  return error.empty() ? added : error + "\n" + added;
}

}  // namespace

// ---- Thread life, the walk, the end

TMyThread::TMyThread(RunConfig runConfig, RunHost& runHost)
    : config(std::move(runConfig)),
      host(runHost),
      ownFetcher(std::make_unique<HttpFetcher>(config.network, &requestCancel)),
      fetcher(*ownFetcher),
      tmpFileName(ProgramFolder(config.programFolder).RunScratch()) {}

TMyThread::TMyThread(RunConfig runConfig, RunHost& runHost, Fetcher& runFetcher)
    : config(std::move(runConfig)),
      host(runHost),
      fetcher(runFetcher),
      tmpFileName(ProgramFolder(config.programFolder).RunScratch()) {}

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
  RemoveResponseFile(tmpFileName);  // what a killed run left behind
  RunOutcome outcome;
  bool finished = false;
  try {
    RunScrape();
    if (!cancelRequested) {
      if (PartAllFailed()) throw RunFailure(AllRequestsFailedText(counts.requests));
      // Pages that could not be read may hold shops: "nothing found" would be a guess.
      if (counts.rowsWritten == 0 && FailedPages() > 0)
        throw RunFailure(NothingReadText(counts.requests));
      finished = true;
    }
  } catch (const StoreError& e) {
    outcome.error = DatabaseFailureText(e);
  } catch (const std::exception& e) {
    outcome.error = e.what();
  }
  EndOutput(finished, outcome);
  // A run that stopped itself keeps its complete counts with its record, for a resume.
  if (cancelRequested || !outcome.error.empty()) {
    try {
      host.RecordRunStopped(CountsNow());
    } catch (...) {
    }
  }
  RemoveResponseFile(tmpFileName);
  outcome.cancelled = cancelRequested;
  terminated = true;
  NotifyEnd(outcome);
}

// The output finished at every end; once it holds the whole finished run, nothing is left to
// resume: the run's record goes, then what the output kept for a resume.
void TMyThread::EndOutput(bool finished, RunOutcome& outcome) {
  const OutputLedger ledger{{[this](const std::string& path) { host.NoteTemporary(path); },
                             [this](const std::string& path, const FileStamp& identity) {
                               host.TemporaryMade(path, identity);
                             },
                             [this](const std::string& path) { host.ForgetTemporary(path); }},
                            [this](const FileStamp& stamp) { host.RecordOutputPlaced(stamp); }};
  const OutputEnd end = config.output->Finish(ledger, finished && outcome.error.empty());
  outcome.error = WithLinesNotSaid(outcome.error, end.error);
  outcome.notes = end.notes;
  outcome.fileUnwritten = end.fileUnwritten;
  if (!finished || !outcome.error.empty()) return;
  try {
    host.ClearRunRecord();
  } catch (const StoreError& e) {
    outcome.error = DatabaseFailureText(e);
    return;
  }
  config.output->Retire();
}

void TMyThread::RunScrape() {
  listingMemory.Clear();
  shopsSeen.clear();
  carry = cp932::CarryTable();
  counts = config.resume ? config.resume->counts : RunCounts{};
  partStart = counts;
  partClock = std::chrono::steady_clock::now();
  pauseEnd = {};
  emptyListingsInARow = namelessDetailsInARow = unreadableAnswersInARow = 0;
  if (config.resume) {
    for (const std::string& path : config.resume->listingsRead) listingMemory.MarkRead(path);
    listingMemory.TakeNewlyRead();  // already in the record
    // Written without their details: kept out of the history, and not written again.
    shopsSeen.insert(config.resume->shopsWithoutDetails.begin(),
                     config.resume->shopsWithoutDetails.end());
  }
  const std::vector<TargetRow> targets = SelectTargets();

  std::vector<int> genreEntries;
  if (config.selection.allGenres) {
    genreEntries.push_back(kAllGenres);
  } else {
    for (int genre : config.selection.genres) {
      if (genre >= 0 && genre < kGenreCount) genreEntries.push_back(genre);
    }
  }

  if (!targets.empty() && !genreEntries.empty()) WalkTargets(targets, genreEntries);
}

// The postal code loop is the outer one: every genre entry of a postal code comes before the
// next postal code. A resumed run starts after the pair it had finished last; the progress
// counts the pairs left. Finished pairs go into the run's record.
void TMyThread::WalkTargets(const std::vector<TargetRow>& targets,
                            const std::vector<int>& genreEntries) {
  std::size_t pair = 0;
  const std::size_t pairCount = targets.size() * genreEntries.size();
  if (config.resume && config.resume->after) {
    const RunPosition& after = *config.resume->after;
    while (pair < pairCount && !(PositionOf(targets[pair / genreEntries.size()],
                                            genreEntries[pair % genreEntries.size()]) == after)) {
      ++pair;
    }
    if (pair == pairCount) {
      throw RunFailure("中断した位置（郵便番号 " + after.postNum +
                       "）が取得対象の中に見つかりません。郵便番号テーブルが作り直された可能性が"
                       "あります。新しく取得を始めてください。");
    }
    ++pair;
  }
  host.ProgressStartsAt(static_cast<int>(pair), static_cast<int>(pairCount), counts.rowsWritten);
  const std::size_t targetsLeft = targets.size() - pair / genreEntries.size();
  host.PausesEstimated(
      EstimatedPauseSeconds(targetsLeft, genreEntries.size(), config.network.pauseScale));
  InitProgress(static_cast<int>(pairCount - pair));
  std::optional<Response> answerOfTarget;
  for (; pair < pairCount; ++pair) {
    const TargetRow& target = targets[pair / genreEntries.size()];
    const int genre = genreEntries[pair % genreEntries.size()];
    if (pair % genreEntries.size() == 0) answerOfTarget.reset();
    StepProgress();
    ResolvePostalCode(target, genre, answerOfTarget);
    if (Terminated()) return;
    ++counts.pairsWalked;
    // A pair that ends in a run of failed requests is not recorded yet: if the portal has gone
    // down the run stops, and a resume walks those pairs again once the portal is back.
    if (!counts.requests.lastFailed)
      host.RecordPairFinished(PositionOf(target, genre), listingMemory.TakeNewlyRead(), CountsNow(),
                              config.output->Mark());
  }
}

RunPosition TMyThread::PositionOf(const TargetRow& target, int genre) {
  return {target.postNum, target.areaKey, target.cityKey, genre};
}

RunCounts TMyThread::CountsNow() {
  const std::chrono::duration<double> part = std::chrono::steady_clock::now() - partClock;
  counts.workSeconds = partStart.workSeconds + part.count() -
                       (counts.pauseSeconds - partStart.pauseSeconds) -
                       (counts.retryWaitSeconds - partStart.retryWaitSeconds);
  // Only the formats that carry the page's own text lose anything to a full carry table.
  if (InfoOf(config.output->Format()).carriesPageText)
    counts.charactersAsQuestionMarks =
        partStart.charactersAsQuestionMarks + static_cast<int>(carry.Refused());
  return counts;
}

// Listing and detail pages the whole run could not read.
int TMyThread::FailedPages() const {
  return counts.requests.failed[static_cast<std::size_t>(RequestKind::kListing)] +
         counts.requests.failed[static_cast<std::size_t>(RequestKind::kDetail)];
}

// Whether every request of this part of the run (since its start or resume) failed.
bool TMyThread::PartAllFailed() const {
  const int made = counts.requests.Made() - partStart.requests.Made();
  const int failed = counts.requests.FailedTotal() - partStart.requests.FailedTotal();
  return made > 0 && failed == made;
}

std::vector<TargetRow> TMyThread::SelectTargets() { return host.SelectTargets(config.selection); }

void TMyThread::InitProgress(int unitTotal) { host.InitProgress(unitTotal); }

void TMyThread::StepProgress() { host.StepProgress(); }

// The last call of the thread body: nothing may escape it, and there is no one left to tell.
void TMyThread::NotifyEnd(const RunOutcome& outcome) {
  RunOutcome withRows = outcome;
  withRows.counts = CountsNow();
  withRows.rowsWritten = counts.rowsWritten;
  withRows.shopsWritten = counts.rowsWritten > 0;
  try {
    host.NotifyEnd(withRows);
  } catch (...) {
  }
}

// ---- Postal code to delivery addresses: the address API, and one listing per new address

void TMyThread::ResolvePostalCode(const TargetRow& target, int genre,
                                  std::optional<Response>& answerOfTarget) {
  // A failed request keeps nothing: the next genre asks again.
  const bool asked = !answerOfTarget;
  if (asked) {
    Response response = PostAndRead(endpoints::AddressApiBody(target.postNum), kAddressPauseMs);
    if (!response.answered) return;
    answerOfTarget = std::move(response);
  }
  const std::vector<std::string>& lines = answerOfTarget->lines;
  const bool noLines = lines.empty();
  const AddressAnswer answer =
      ParseAddressAnswer(noLines ? std::string() : cp932::FromUtf8(cp932::Trim(lines.front())));
  // An answer the service gave (2xx) with none of the pieces the walk reads: its answers have
  // changed shape, and it is not kept (the next genre asks again, and the alarm counts each).
  // A readable "failure" answer (an unknown postal code) is one of its shapes.
  if (answer.recognised) {
    if (asked) unreadableAnswersInARow = 0;
  } else {
    answerOfTarget.reset();
    if (!Terminated())
      NoteUnreadablePage(unreadableAnswersInARow, "住所の問い合わせ",
                         "読み取れる項目がありませんでした");
  }
  if (noLines) return;

  // The answer's walk tests the termination request after every piece; an address or the
  // failure at piece i is reached only when no request came in before it.
  for (const DeliveryAddress& address : answer.addresses) {
    if (Terminated()) return;
    const std::string listingPath = ListingPath(address.areaCode, genre);
    if (listingMemory.AlreadyRead(listingPath)) continue;
    ScrapeShopList(listingPath, {address.address + kSeparator + GenreLabel(genre),
                                 GenreLabel(genre), target.areaName});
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
  const CarriedPage page(listingPage.lines, carry);
  const PagePieces& pieces = page.Plain();
  // Only this one page of the listing is read; there is no paging.
  bool countStated = false;
  const int shopCount = ParseShopCount(pieces, &terminated, &countStated);
  // A page (not gone) with neither a count statement nor a shop article has changed shape; a
  // failed request or a vanished listing tells nothing either way.
  const bool judged = listingPage.answered && !listingPage.gone && !Terminated();
  if (judged && !countStated) {
    if (HasShopArticle(pieces)) {
      emptyListingsInARow = 0;
    } else {
      NoteUnreadablePage(emptyListingsInARow, "店舗一覧", "件数も店舗も見つかりませんでした");
    }
  } else if (judged && shopCount < 1) {
    emptyListingsInARow = 0;
  }
  int shopIndex = 0;
  if (Terminated() || shopCount < 1) {
    ShowShopProgress(statusText, shopIndex, shopCount);
    return;
  }
  int shopsFound = 0;
  WalkListingShops(
      pieces, shopCount, shopIndex, &terminated, [&](const std::string& shopId, std::size_t k) {
        ++shopsFound;
        emptyListingsInARow = 0;
        ShowShopProgress(statusText, shopIndex, shopCount);
        if (!shopsSeen.insert(shopId).second || CheckShopKnown(shopId)) return;
        ShopText shop;
        shop.fields = ReadShopBlock(pieces, k, &terminated);
        shop.carried = page.Carries() ? ReadShopBlock(page.Carried(), k, &terminated) : shop.fields;
        ScrapeShopDetail(shopId, listing, std::move(shop));
      });
  if (shopsFound == 0 && judged) {
    NoteUnreadablePage(emptyListingsInARow, "店舗一覧", "店舗が 1 件も見つかりませんでした");
  }
}

// Pages that give nothing readable one after another (listings stating shops but giving none,
// or neither count nor shop; detail pages without a labelled item; address answers without a
// piece the walk reads): the service's pages have changed shape, and going on would write
// nothing or empty records.
void TMyThread::NoteUnreadablePage(int& inARow, const char* pageKind, const char* what) {
  if (++inARow < kUnreadablePagesInARow) return;
  throw RunFailure("ページの構成が変わったため、店舗情報を読み取れません。（" +
                   std::string(pageKind) + " " + std::to_string(inARow) + " ページ続けて" + what +
                   "）");
}

void TMyThread::ShowShopProgress(const std::string& statusText, int shopIndex, int shopCount) {
  host.ShowShopProgress(StatusLine(statusText, shopIndex, shopCount));
}

// Only a shop whose record was written is in the history (WriteRecord puts it there).
bool TMyThread::CheckShopKnown(const std::string& shopId) { return host.CheckShopKnown(shopId); }

// ---- The detail page of one new shop, its postal code, and its record

// A shop is written whole or not at all. A page that has come is read whole, whatever the user
// does meanwhile (the reading is quick and asks nothing of the web); a cancel before the postal
// code has come leaves the shop unwritten and out of the history, for the resume to collect
// whole. A detail page that failed, or answered without a labelled item, is written from its
// listing and kept out of the history, for a later run to collect its details.
void TMyThread::ScrapeShopDetail(const std::string& shopId, const ListingContext& listing,
                                 ShopText shop) {
  if (Terminated()) return;
  const std::string url = endpoints::DetailUrl(config.network.portalRoot, shopId);
  const Response detail = GetAndRead(url, RequestKind::kDetail, kDetailPauseMs);
  if (detail.cutOff) return;
  CsvFields& fields = shop.fields;
  bool detailsRead = false;
  if (detail.answered) {
    const CarriedPage page(detail.lines, carry);
    CsvFields fromPage = fields;
    std::vector<std::pair<std::string, std::string>> areaNames;  // address, what it gave
    const int labelledItems =
        ParseDetailPage(page.Plain(), fromPage, [&](const std::string& address) {
          areaNames.emplace_back(address, LookupAreaName(address, listing.walkedAreaName));
          return areaNames.back().second;
        });
    // The carried reading asks nothing of its own: an address gets what the same address,
    // each carried character read as "?", got above.
    CsvFields carriedFromPage = fromPage;
    if (page.Carries() || shop.carried != fields) {
      carriedFromPage = shop.carried;
      ParseDetailPage(page.Carried(), carriedFromPage, [&](const std::string& address) {
        const std::string plain = cp932::WithoutCarried(address);
        for (const auto& [asked, areaName] : areaNames) {
          if (asked == plain) return areaName;
        }
        return std::string();
      });
    }
    // A vanished shop's page (404, 410) tells nothing either way; a shop's page names its items
    // under their headings, with or without a menu link.
    if (detail.gone || labelledItems > 0) {
      if (!detail.gone) namelessDetailsInARow = 0;
      fields = std::move(fromPage);
      shop.carried = std::move(carriedFromPage);
      detailsRead = true;
    } else {
      counts.requests.CountUnread(RequestKind::kDetail, kNoItemsKey);
      NoteUnreadablePage(namelessDetailsInARow, "店舗詳細", "項目が 1 つも見つかりませんでした");
    }
  }
  const std::string& address = fields[CsvColumn::kAddress];
  if (!address.empty()) {
    const std::optional<std::string> postalCode = FindShopPostalCode(address);
    if (!postalCode) return;
    fields[CsvColumn::kPostalCode] = *postalCode;
  }
  fields[CsvColumn::kShopId] = shopId;
  fields[CsvColumn::kDetailUrl] = url;
  AppendGenreLabel(fields[CsvColumn::kGenre], listing.genreLabel);
  AppendGenreLabel(shop.carried[CsvColumn::kGenre], listing.genreLabel);
  shop.carried = CarriedWhereSame(shop.carried, fields);
  WriteRecord(shop, detailsRead);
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
  // The cancel came before the postal code: the record would not be whole.
  if (Terminated()) return std::nullopt;
  const std::string url = endpoints::PostalLookupUrl(config.network.postalLookupRoot,
                                                     Unicommon::UrlEncode(cp932::ToUtf8(*query)));
  const Response answer = GetAndRead(url, RequestKind::kPostalCode, kPostalPauseMs);
  if (answer.cutOff) return std::nullopt;
  if (answer.lines.empty()) return std::string();
  return PostalCodeFromAnswer(answer.lines.front());
}

// The history claims a shop only once its whole record is on the disk: a shop whose record was
// not written (a kill, a failed write) is collected by the next run.
// A shop whose detail page failed is written with its listing's columns but kept out of the
// history (a later run keeping the history collects its details). The run's record keeps it
// before its record is written, so that this run does not write it twice and a resume that finds
// its record never takes it for a whole shop; one whose record did not follow is forgotten by the
// resume.
void TMyThread::WriteRecord(const ShopText& shop, bool detailsRead) {
  const CsvFields& fields = shop.fields;
  if (!detailsRead) host.RecordShopWithoutDetails(fields[CsvColumn::kShopId], CountsNow());
  if (const std::string problem = config.output->Append(fields, shop.carried, carry);
      !problem.empty()) {
    throw RunFailure(problem + "。取得を中止しました（それまでに " +
                     std::to_string(counts.rowsWritten) + " 件を書き込みました）");
  }
  ++counts.rowsWritten;
  if (detailsRead) host.RecordShopWritten(fields[CsvColumn::kShopId], CountsNow());
}

// ---- Requests: the scratch file, the fetcher, the judgement, the pauses and retries

TMyThread::Response TMyThread::GetAndRead(const std::string& url, RequestKind kind, int pauseMs) {
  return Request(kind, pauseMs, [&] { return fetcher.GetHtml(url, tmpFileName); });
}

TMyThread::Response TMyThread::PostAndRead(const std::string& body, int pauseMs) {
  return Request(RequestKind::kAddressAnswer, pauseMs, [&] {
    return fetcher.PostForm(body, tmpFileName, std::string(endpoints::kAddressApiPath),
                            endpoints::AddressApiReferer(config.network.portalRoot));
  });
}

// A request first waits what is left of the previous answer's pause, measured from that
// answer's end: the gap the service sees is never shorter than the pause, however long the work
// on the answer took. A cancel during that wait sends nothing: the request ends cut off and is
// not counted, having never been made. Each try removes the scratch file first, so a failed
// request is never answered by an earlier response; its answer is judged by status (a page may
// be gone; a service answers 2xx only) and read back only when it is one. A transient failure
// is asked again once the failed try's pause and then its wait have passed. The request counts
// once, as its last try ended; a cancel during the waits before a retry ends it as cancelled,
// not failed.
TMyThread::Response TMyThread::Request(RequestKind kind, int pauseMs,
                                       const std::function<RequestOutcome()>& send) {
  const AnswerRule rule = kind == RequestKind::kListing || kind == RequestKind::kDetail
                              ? AnswerRule::kPage
                              : AnswerRule::kService;
  Response response;
  if (!WaitOutPause()) {
    response.outcome.kind = Outcome::kCancelled;
    response.cutOff = true;
    return response;
  }
  bool waitsUsedUp = false;
  for (int tries = 1;; ++tries) {
    RemoveResponseFile(tmpFileName);
    response = Response{};
    response.outcome = Judged(send(), rule);
    pauseEnd = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(ScaledPauseMs(pauseMs, config.network.pauseScale));
    if (response.outcome.Ok() && !LoadLines(tmpFileName, response.lines))
      response.outcome = {Outcome::kUnreadable, response.outcome.status, -1, tmpFileName.string()};
    // Only a request that failed while the cancel was raised was cut off by it: one that was
    // answered keeps its answer whenever the cancel came.
    response.cutOff = !response.outcome.Ok() && requestCancel.Raised();
    if (response.cutOff || Terminated()) break;
    const std::optional<long long> wait = RetryWaitMs(response.outcome, tries, config.network);
    if (!wait) break;
    if (!ServerWaitAllowed(*wait, response.outcome)) {
      waitsUsedUp = true;
      break;
    }
    // The retry's wait comes on top of the failed try's whole pause.
    if (!WaitOutPause()) {
      response.cutOff = true;
      break;
    }
    ++counts.requests.retries[static_cast<std::size_t>(kind)];
    WaitBeforeRetry(*wait, response.outcome, tries);
    if (Terminated()) {
      response.cutOff = true;
      break;
    }
  }
  if (response.cutOff) response.outcome.kind = Outcome::kCancelled;
  RequestTally& tally = counts.requests;
  tally.Count(kind, response.outcome);
  response.answered = response.outcome.Ok();
  response.gone = IsGone(response.outcome);
  if (waitsUsedUp) {
    throw RunFailure(ServerWaitBoundText(counts.serverWaitsAsked - partStart.serverWaitsAsked,
                                         counts.serverWaitSeconds - partStart.serverWaitSeconds,
                                         config.network.maxServerWaitMinutes));
  }
  // Waiting does not mend a full disk or a folder that is gone.
  if (response.outcome.kind == Outcome::kStoreFailed) {
    throw RunFailure("応答を保存できないため、取得を中止しました。" + tally.lastFailureCause);
  }
  // A service that has stopped answering is not walked on for hours: the run stops, its record
  // kept for a resume once it is back. Each kind of request counts apart, so that successful
  // address answers between failing listings do not hide them.
  const std::size_t index = static_cast<std::size_t>(kind);
  const int limit = config.network.maxFailuresInARow;
  if (limit > 0 && tally.failedInARow[index] >= limit) {
    throw RunFailure("接続先から応答がありません（" + std::string(RequestKindName(index)) +
                     "の要求 " + std::to_string(tally.failedInARow[index]) +
                     " 件が続けて失敗しました）。最後の原因: " + tally.lastFailureCause);
  }
  return response;
}

double TMyThread::WaitMs(long long ms) {
  if (ms <= 0) return 0;
  return WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

double TMyThread::WaitUntil(std::chrono::steady_clock::time_point end) {
  const auto start = std::chrono::steady_clock::now();
  {
    std::unique_lock<std::mutex> lock(pauseMutex);
    pauseWake.wait_until(lock, end, [this] { return Terminated(); });
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The pause is counted as the time really waited: what the work on the answer took is not in it.
// The run's last answer is followed by no wait at all.
bool TMyThread::WaitOutPause() {
  if (!Terminated() && std::chrono::steady_clock::now() < pauseEnd)
    counts.pauseSeconds += WaitUntil(pauseEnd);
  return !Terminated();
}

// What a server may make the run wait is bounded (in this part of the run, so that a resume
// may wait again): a server that asks every request to wait would otherwise hold a run for days.
bool TMyThread::ServerWaitAllowed(long long ms, const RequestOutcome& outcome) {
  if (outcome.retryAfterSeconds < 0) return true;
  ++counts.serverWaitsAsked;
  const double waited = counts.serverWaitSeconds - partStart.serverWaitSeconds;
  return waited + static_cast<double>(ms) / 1000 <= config.network.maxServerWaitMinutes * 60.0;
}

// The user sees why the run stands still and for how long, instead of a time left that runs
// out while nothing happens.
void TMyThread::WaitBeforeRetry(long long ms, const RequestOutcome& outcome, int retry) {
  host.ShowWait(cp932::FromUtf8(RetryWaitText(outcome, ms, retry, config.network.retries)));
  const double seconds = WaitMs(ms);
  counts.retryWaitSeconds += seconds;
  if (outcome.retryAfterSeconds >= 0) counts.serverWaitSeconds += seconds;
  host.ShowWait({});
}

}  // namespace zlv

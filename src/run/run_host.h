// What the worker needs from its front end. The worker calls these from its own thread; each
// call completes before it returns ("synchronized": the window runs it on its own thread while
// the worker waits, the command line runs it directly). Texts are CP932.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "run/run_counts.h"
#include "store/rows.h"

namespace zlv {

// Whole prefectures: the ticked keys, in list order.
struct PrefectureSelection {
  std::vector<int> keys;
};

// Cities of one prefecture: the ticked city names (trimmed), in list order.
struct CitySelection {
  int prefectureKey = 0;
  std::vector<std::string> names;
};

// The selection, taken as a snapshot when the run starts.
struct RunSelection {
  std::variant<PrefectureSelection, CitySelection> areas;
  bool allGenres = false;   // the all-genres box
  std::vector<int> genres;  // ticked genre indexes, list order
};

// How a run ended, handed to the front end with the end notification; its texts are the
// screen's, shown as they are.
struct RunOutcome {
  bool shopsWritten = false;   // at least one record written
  int rowsWritten = 0;         // records written to the file
  bool cancelled = false;      // the termination request was seen
  std::string error;           // the message when the run failed (file, database, write, every
                               // request); else empty
  RunCounts counts;            // the whole run's counts (with those before a resume)
  std::string notes;           // lines the end message adds (what the output could not hold)
  bool fileUnwritten = false;  // the user's file does not hold the records (the output failed)
};

class RunHost {
 public:
  virtual ~RunHost() = default;
  // The postal codes to walk for the selection, in query order.
  virtual std::vector<TargetRow> SelectTargets(const RunSelection& selection) = 0;
  virtual void InitProgress(int unitTotal) = 0;
  // Before InitProgress: the pairs already done (by the run this one continues), all pairs of
  // the run, and the records already written; for a front end that shows the whole run's share.
  virtual void ProgressStartsAt(int /*pairsDone*/, int /*pairsTotal*/, int /*rowsWritten*/) {}
  // Before InitProgress: the least the pauses of the pairs left will take, in seconds.
  virtual void PausesEstimated(long long /*seconds*/) {}
  virtual void StepProgress() = 0;
  // The finished status line (text, counts) for the status label.
  virtual void ShowShopProgress(const std::string& statusLine) = 0;
  // The run waits before it sends a failed request again: waitLine says why and for how long
  // (the status line while it lasts; the time left is not counted down meanwhile); empty once
  // the wait is over and the walk goes on.
  virtual void ShowWait(const std::string& /*waitLine*/) {}
  // True when the shop ID is in the output history (a shop written before).
  virtual bool CheckShopKnown(const std::string& shopId) = 0;
  // Puts the shop ID into the output history, with the counts so far; called once its record
  // is on the disk.
  virtual void RecordShopWritten(const std::string& shopId, const RunCounts& counts) = 0;
  // A shop about to be written without its detail page: it stays out of the history and goes
  // into the run's record instead, before its record is written (so that a resume finding that
  // record knows it for what it is).
  virtual void RecordShopWithoutDetails(const std::string& shopId, const RunCounts& counts) = 0;
  // Prefecture name to put before an address that starts with a city; empty for none. When
  // cities of several prefectures bear that name, walkedAreaName (the prefecture of the
  // postal code being walked) if it is one of them, else the one of the lowest key.
  virtual std::string LookupAreaName(const std::string& address,
                                     const std::string& walkedAreaName) = 0;
  // After a finished (postal code, genre) pair that did not end in failed requests: where the
  // run stands, the listings read since the last call and the counts so far, for a resume.
  // mark: where the output file stands, so that a resume can tell it is still the run's.
  virtual void RecordPairFinished(const RunPosition& position,
                                  const std::vector<std::string>& newListings,
                                  const RunCounts& counts, const FileMark& mark) = 0;
  // The run stopped itself (cancel, failure) with its record kept: its complete counts.
  virtual void RecordRunStopped(const RunCounts& counts) = 0;
  // The run ended normally: there is nothing left to resume.
  virtual void ClearRunRecord() = 0;
  // A temporary file beside a target: noted before it is made, its identity once made,
  // forgotten once renamed or removed (so that one a kill leaves is found again).
  virtual void NoteTemporary(const std::string& /*path*/) {}
  virtual void TemporaryMade(const std::string& /*path*/, const FileStamp& /*identity*/) {}
  virtual void ForgetTemporary(const std::string& /*path*/) {}
  // The output put a file in place for the user (made from the run's file), now this one.
  virtual void RecordOutputPlaced(const FileStamp& /*stamp*/) {}
  // The end of the run; the last call the worker makes.
  virtual void NotifyEnd(const RunOutcome& outcome) = 0;
};

}  // namespace zlv

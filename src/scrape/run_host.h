// What the worker needs from its front end. The worker calls these from its own thread; each
// call completes before it returns ("synchronized": the window runs it on its own thread while
// the worker waits, the command line runs it directly). Texts are CP932.
#pragma once

#include <string>
#include <vector>

namespace zlv {

// The selection, taken as a snapshot when the run starts.
struct RunSelection {
  int areaMode = 0;  // chosen index of the area combo: 0 or -1 prefectures, k cities of k
  std::vector<int> prefectureKeys;     // ticked prefectures (areaMode 0 / -1), list order
  std::vector<std::string> cityNames;  // ticked city names (areaMode k), trimmed, list order
  bool allGenres = false;              // the all-genres box
  std::vector<int> genres;             // ticked genre indexes, list order
};

// How a run ended, handed to the front end with the end notification.
struct RunOutcome {
  bool shopsWritten = false;  // at least one record written
  int rowsWritten = 0;        // records written to the file
  bool cancelled = false;     // the termination request was seen
  std::string error;  // UTF-8 message when the run failed (file, database, write); else empty
};

class RunHost {
 public:
  virtual ~RunHost() = default;
  // Target lines "PostNum,AreaNameCityName" for the selection, in query order.
  virtual std::vector<std::string> SelectTargets(const RunSelection& selection) = 0;
  virtual void InitProgress(int unitTotal) = 0;
  virtual void StepProgress() = 0;
  // The finished status line (text, counts) for the status label.
  virtual void ShowShopProgress(const std::string& statusLine) = 0;
  // Looks the shop ID up in the output history and records it when new; true when known.
  virtual bool CheckShopKnown(const std::string& shopId) = 0;
  // Prefecture name to put before an address that starts with a city; empty for none.
  virtual std::string LookupAreaName(const std::string& address) = 0;
  // The end of the run; the last call the worker makes.
  virtual void NotifyEnd(const RunOutcome& outcome) = 0;
};

}  // namespace zlv

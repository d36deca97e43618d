// The database side of a front end: the target query, the output history and the prefecture
// look-up, over the local store. A front end derives from it and adds progress, status and
// the end; the window runs each call on its own thread, the command line directly.
// Store failures come out as StoreError; the worker ends its run with them.
#pragma once

#include <string>
#include <vector>

#include "run/run_host.h"
#include "store/store.h"

namespace zlv {

class StoreRunHost : public RunHost {
 public:
  explicit StoreRunHost(Store& store) : store_(store) {}

  std::vector<TargetRow> SelectTargets(const RunSelection& selection) override;
  bool CheckShopKnown(const std::string& shopId) override;
  void RecordShopWritten(const std::string& shopId, const RunCounts& counts) override;
  void RecordShopWithoutDetails(const std::string& shopId, const RunCounts& counts) override;
  std::string LookupAreaName(const std::string& address,
                             const std::string& walkedAreaName) override;
  void RecordPairFinished(const RunPosition& position, const std::vector<std::string>& newListings,
                          const RunCounts& counts, const FileMark& mark) override;
  void RecordRunStopped(const RunCounts& counts) override;
  void ClearRunRecord() override;
  void NoteTemporary(const std::string& path) override;
  void TemporaryMade(const std::string& path, const FileStamp& identity) override;
  void ForgetTemporary(const std::string& path) override;
  void RecordOutputPlaced(const FileStamp& stamp) override;

 protected:
  Store& store_;
};

}  // namespace zlv

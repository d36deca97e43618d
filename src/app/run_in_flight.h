// One run: its worker and the host the worker calls. The controller keeps it until the
// worker's end notification has been handled and the thread is joined. A run let go of
// (detached, after the forced return to idle) still ends normally, but reaches neither the
// window nor a later run.
#pragma once

#include <memory>

#include "app/window_run_host.h"
#include "common/net/fetch.h"
#include "run/my_thread.h"

namespace Unizelvino {

class RunInFlight {
 public:
  // Without a fetcher the worker makes its own, on the web.
  RunInFlight(WorkerEvents& window, zlv::Store& store, zlv::RunConfig config,
              std::unique_ptr<zlv::Fetcher> givenFetcher)
      : host(window, store, *this),
        fetcher(std::move(givenFetcher)),
        worker(fetcher ? std::make_unique<zlv::TMyThread>(std::move(config), host, *fetcher)
                       : std::make_unique<zlv::TMyThread>(std::move(config), host)) {}

  WindowRunHost host;
  std::unique_ptr<zlv::Fetcher> fetcher;
  std::unique_ptr<zlv::TMyThread> worker;  // declared last: destroyed (joined) first
  bool detached = false;                   // window's thread only
  bool ended = false;  // the end notification has been handled; window's thread only
};

}  // namespace Unizelvino

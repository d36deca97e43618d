// One run: its worker and the host the worker calls. The window keeps it until the worker's
// end notification has been handled and the thread is joined. A run the window has let go of
// (detached, after the forced return to idle) still ends normally, but reaches neither the
// controls nor a later run.
#pragma once

#include "app/window_run_host.h"
#include "scrape/my_thread.h"

namespace Unizelvino {

class RunInFlight {
 public:
  RunInFlight(TFrmMain& window, zlv::Store& store, zlv::RunConfig config)
      : host(window, store, *this), worker(std::move(config), host) {}

  WindowRunHost host;
  zlv::TMyThread worker;  // declared last: destroyed (joined) first
  bool detached = false;  // window's thread only
  bool ended = false;     // the end notification has been handled; window's thread only
};

}  // namespace Unizelvino

// The simulator's request handling: fault decision, request log and timing, and the answer of
// whichever of the three services the path belongs to.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "sim/fault_plan.h"
#include "sim/http_types.h"
#include "sim/pages.h"
#include "sim/request_log.h"
#include "sim/request_timing.h"
#include "sim/world.h"

namespace zlv::sim {

// The answer to a request without faults (but for the texts of the "formula" fault).
HttpResponse Route(const World& world, const HttpRequest& req, Texts texts = Texts::kPlain);

class SimService {
 public:
  // timing: where each request's times go once its answer has gone out (none when null).
  SimService(const World& world, FaultPlan faults, std::unique_ptr<RequestLog> log,
             std::unique_ptr<RequestTiming> timing = nullptr);
  HttpResponse Handle(const HttpRequest& req);

 private:
  HttpResponse Answer(const HttpRequest& req, long seq);

  const World& world_;
  std::mutex faultMutex_;
  FaultPlan faults_;
  std::unique_ptr<RequestLog> log_;
  std::unique_ptr<RequestTiming> timing_;
  std::atomic<long> seq_{0};
};

}  // namespace zlv::sim

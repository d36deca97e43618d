/*
 * Appends every request to a file opened in binary append mode. Each record is built fully in
 * memory, then written and flushed under a mutex, so records from concurrent handlers never
 * interleave. An empty fault name is written as "none".
 */
#include "sim/request_log.h"

#include <stdexcept>
#include <string>

namespace zlv::sim {

RequestLog::RequestLog(const std::filesystem::path& file) : file_(std::fopen(file.c_str(), "ab")) {
  if (!file_) throw std::runtime_error("cannot open " + file.string());
}

// file_ is never null here, because the constructor throws when fopen fails.
RequestLog::~RequestLog() { std::fclose(file_); }

void RequestLog::Append(long seq, const HttpRequest& req, std::string_view fault) {
  std::string record = "=== REQUEST " + std::to_string(seq) + "\n";
  record += req.method + " " + req.target + " " + req.version + "\n";
  for (const std::string& line : req.headerLines) record += line + "\n";
  record += "=== FAULT " + std::string(fault.empty() ? "none" : fault) + "\n";
  record += "=== BODY " + std::to_string(req.body.size()) + "\n";
  record += req.body + "\n=== END\n";
  std::lock_guard lock(mutex_);
  std::fwrite(record.data(), 1, record.size(), file_);
  std::fflush(file_);
}

}  // namespace zlv::sim

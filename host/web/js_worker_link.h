// The worker's side of WorkerLink in the browser: calls into the
// JavaScript of worker_link.js, which the build links into the program.
#pragma once

#include "host/web/worker_link.h"

namespace quorvel::host {

class JsWorkerLink final : public WorkerLink {
 public:
  std::int64_t read_picked(std::int64_t offset, std::uint8_t* into,
                           std::size_t count) override;
  void add_output(const std::uint8_t* bytes, std::size_t count) override;
  void post_batch(const ScreenBatch& batch) override;
  double now_ms() override;
  [[noreturn]] void end_run(std::uint8_t code) override;
};

}  // namespace quorvel::host

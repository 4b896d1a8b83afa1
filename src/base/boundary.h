#pragma once

#include <exception>

namespace lumora {

// The one catch of a boundary: a load or save, a document command. Inner code
// lets exceptions pass (running out of memory above all; untrusted sizes are
// checked before anything is allocated); at the boundary they become the
// failure result of its contract, and none crosses into the caller.
//
// Runs `work` and returns its result, or `failure` when it lets an exception out.
// The work keeps the objects it changes sound at every point where it can throw;
// the boundary's own contract says what stays of a failed run.
template <class Result, class Work>
[[nodiscard]] Result CatchAtBoundary(Result failure, Work&& work) noexcept {
  try {
    return work();
  } catch (const std::exception&) {
    return failure;
  }
}

}  // namespace lumora

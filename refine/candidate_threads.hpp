// The thread count of candidate training a caller who names none gets: the machine's, unless the
// REBRANCH_THREADS environment variable says otherwise. Body in candidate_threads.cpp.
#pragma once

#include <cstdint>

namespace rebranch
{

/// Name of the environment variable that sets the thread count (a positive integer).
constexpr const char* kThreadsVariable = "REBRANCH_THREADS";

/// The thread count of a refinement whose caller names none: REBRANCH_THREADS when it holds a
/// positive integer, else the machine's hardware thread count (1 when unknown). Results do not
/// depend on it.
std::uint64_t candidateThreadCount();

} // namespace rebranch

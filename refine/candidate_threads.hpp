// The threads that train the candidate routings of a node: the count a caller who names none gets
// (the machine's, unless the REBRANCH_THREADS environment variable says otherwise) and the team
// that keeps them for the length of a refinement. Bodies in candidate_threads.cpp.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rebranch
{

/// Name of the environment variable that sets the thread count (a positive integer).
constexpr const char* kThreadsVariable = "REBRANCH_THREADS";

/// The thread count of a refinement whose caller names none: REBRANCH_THREADS when it holds a
/// positive integer, else the machine's hardware thread count (1 when unknown). Results do not
/// depend on it.
std::uint64_t candidateThreadCount();

/// Threads started once and handed blocks of work node after node: starting a thread here costs
/// about a tenth of a millisecond, as much as training a small node's candidates.
class WorkerTeam
{
  public:
    /// Starts up to `helpers` threads beside the caller's: as many as the system lets it start
    /// (the caller alone when none). On any other failure none is left running.
    explicit WorkerTeam(std::uint64_t helpers);
    /// Stops and joins the threads.
    ~WorkerTeam();
    WorkerTeam(const WorkerTeam&) = delete;
    WorkerTeam& operator=(const WorkerTeam&) = delete;

    /// Runs block(b) for every b in [0, count) on the calling thread and the team, and returns
    /// once all have returned. Which thread runs which block is not fixed, so a block writes
    /// its result by its index. If blocks threw, raises the exception of the lowest b among them:
    /// for blocks that only write their own results, what running them in order raises.
    void runBlocks(std::uint64_t count, const std::function<void(std::uint64_t)>& block);

  private:
    /// runBlocks for blocks that do not throw.
    void runRound(std::uint64_t count, const std::function<void(std::uint64_t)>& block);
    /// A thread's loop: wait for a new round of blocks, take blocks until none is left.
    void serve();
    /// Takes and runs blocks of the current round until none is left; `lock` holds mutex.
    void takeBlocks(std::unique_lock<std::mutex>& lock);
    void stop();

    std::mutex mutex;
    std::condition_variable roundStarted;
    std::condition_variable roundFinished;
    const std::function<void(std::uint64_t)>* job = nullptr;
    std::uint64_t blocks = 0;
    std::uint64_t nextBlock = 0;
    std::uint64_t unfinished = 0;
    std::uint64_t round = 0;
    bool stopping = false;
    std::vector<std::thread> threads;
};

} // namespace rebranch

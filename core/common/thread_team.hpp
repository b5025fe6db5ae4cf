// A team of threads kept for the length of one computation (a tree's growth) and handed one batch
// of independent tasks after another: starting a thread costs about as much as searching a small
// node, so the threads are started once. Bodies in thread_team.cpp.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace common
{

/// The calling thread and up to `threads - 1` workers. Tasks must not touch Python objects: the
/// caller holds the interpreter lock while the workers run.
class ThreadTeam
{
  public:
    /// Starts as many of the `threads - 1` workers as the system lets it start (the caller
    /// alone when none): the results of forEach do not depend on how many run.
    explicit ThreadTeam(std::uint64_t threads);
    ~ThreadTeam();
    ThreadTeam(const ThreadTeam&) = delete;
    ThreadTeam& operator=(const ThreadTeam&) = delete;

    /// Threads that run tasks, the caller's included.
    std::uint64_t size() const { return workers.size() + 1; }

    /// Runs task(i) for every i in [0, count) and returns once all have returned; the calling
    /// thread takes tasks too, so its interruption points still run. A task writes its result by
    /// its index. If a task throws, the tasks not yet started are skipped and the exception of
    /// the lowest i that threw is raised, as running them in order would for tasks that only
    /// write their own results.
    void forEach(std::uint64_t count, const std::function<void(std::uint64_t)>& task);

  private:
    /// A worker's loop: wait for a batch, take its tasks until none is left.
    void serve();
    /// Takes and runs tasks of the current batch until none is left; `lock` holds `mutex`.
    void takeTasks(std::unique_lock<std::mutex>& lock);
    void stop();

    std::mutex mutex;
    std::condition_variable batchStarted;
    std::condition_variable batchFinished;
    const std::function<void(std::uint64_t)>* job = nullptr;
    std::uint64_t tasks = 0;
    std::uint64_t nextTask = 0;
    std::uint64_t unfinished = 0;
    std::uint64_t batch = 0;
    bool stopping = false;
    std::vector<std::thread> workers;
};

} // namespace common

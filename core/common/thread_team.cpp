// The thread team of one computation; see thread_team.hpp.
#include "core/common/thread_team.hpp"

#include <atomic>
#include <exception>
#include <system_error>

namespace common
{

ThreadTeam::ThreadTeam(std::uint64_t threads)
{
    try
    {
        for (std::uint64_t t = 1; t < threads; ++t)
            workers.emplace_back([this] { serve(); });
    }
    catch (const std::system_error&)
    {
        // Out of threads, or of memory for their stacks: those that started take every task.
    }
    catch (...)
    {
        stop();
        throw;
    }
}

ThreadTeam::~ThreadTeam()
{
    stop();
}

void ThreadTeam::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    batchStarted.notify_all();
    for (std::thread& worker : workers)
        worker.join();
    workers.clear();
}

void ThreadTeam::forEach(std::uint64_t count, const std::function<void(std::uint64_t)>& task)
{
    // A worker thread must not throw, so every task's error is kept and raised here. Tasks are
    // taken in index order, so once one has failed the tasks not yet taken cannot hold a lower
    // error and are skipped: an interruption ends the batch without running the rest of it.
    std::vector<std::exception_ptr> errors(count);
    std::atomic<bool> failed{false};
    const std::function<void(std::uint64_t)> keepingErrors = [&](std::uint64_t i) {
        if (failed.load())
            return;
        try
        {
            task(i);
        }
        catch (...)
        {
            errors.at(i) = std::current_exception();
            failed.store(true);
        }
    };
    {
        std::unique_lock<std::mutex> lock(mutex);
        job = &keepingErrors;
        tasks = count;
        nextTask = 0;
        unfinished = count;
        ++batch;
        batchStarted.notify_all();
        takeTasks(lock);
        batchFinished.wait(lock, [this] { return unfinished == 0; });
        job = nullptr;
    }
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

void ThreadTeam::serve()
{
    std::unique_lock<std::mutex> lock(mutex);
    std::uint64_t batchSeen = 0;
    while (true)
    {
        batchStarted.wait(lock, [&] { return stopping || batch != batchSeen; });
        if (stopping)
            return;
        batchSeen = batch;
        takeTasks(lock);
    }
}

void ThreadTeam::takeTasks(std::unique_lock<std::mutex>& lock)
{
    while (nextTask < tasks)
    {
        const std::uint64_t i = nextTask++;
        const std::function<void(std::uint64_t)>& task = *job;
        lock.unlock();
        task(i);
        lock.lock();
        if (--unfinished == 0)
            batchFinished.notify_all();
    }
}

} // namespace common

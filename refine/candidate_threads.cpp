// Thread count and worker team of candidate training; see candidate_threads.hpp.
#include "refine/candidate_threads.hpp"

#include <cctype>
#include <cstdlib>
#include <system_error>

namespace rebranch
{

std::uint64_t candidateThreadCount()
{
    const char* text = std::getenv(kThreadsVariable);
    if (text != nullptr && std::isdigit(static_cast<unsigned char>(*text)))
    {
        char* end = nullptr;
        const unsigned long long requested = std::strtoull(text, &end, 10);
        if (*end == '\0' && requested > 0)
            return requested;
    }
    const unsigned int machine = std::thread::hardware_concurrency();
    return machine > 0 ? machine : 1;
}

WorkerTeam::WorkerTeam(std::uint64_t helpers)
{
    try
    {
        for (std::uint64_t t = 0; t < helpers; ++t)
            threads.emplace_back([this] { serve(); });
    }
    catch (const std::system_error&)
    {
        // Out of threads, or of memory for their stacks: the helpers that started and the
        // calling thread take every block, and the results do not depend on how many there are.
    }
    catch (...)
    {
        stop();
        throw;
    }
}

WorkerTeam::~WorkerTeam()
{
    stop();
}

void WorkerTeam::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    roundStarted.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    threads.clear();
}

void WorkerTeam::runBlocks(std::uint64_t count, const std::function<void(std::uint64_t)>& block)
{
    // A worker thread must not throw, so every block's error is kept and raised here.
    std::vector<std::exception_ptr> errors(count);
    const std::function<void(std::uint64_t)> keepingErrors = [&](std::uint64_t b) {
        try
        {
            block(b);
        }
        catch (...)
        {
            errors.at(b) = std::current_exception();
        }
    };
    runRound(count, keepingErrors);
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

void WorkerTeam::runRound(std::uint64_t count, const std::function<void(std::uint64_t)>& block)
{
    std::unique_lock<std::mutex> lock(mutex);
    job = &block;
    blocks = count;
    nextBlock = 0;
    unfinished = count;
    ++round;
    roundStarted.notify_all();
    takeBlocks(lock);
    roundFinished.wait(lock, [this] { return unfinished == 0; });
    job = nullptr;
}

void WorkerTeam::serve()
{
    std::unique_lock<std::mutex> lock(mutex);
    std::uint64_t roundSeen = 0;
    while (true)
    {
        roundStarted.wait(lock, [&] { return stopping || round != roundSeen; });
        if (stopping)
            return;
        roundSeen = round;
        takeBlocks(lock);
    }
}

void WorkerTeam::takeBlocks(std::unique_lock<std::mutex>& lock)
{
    while (nextBlock < blocks)
    {
        const std::uint64_t b = nextBlock++;
        const std::function<void(std::uint64_t)>& block = *job;
        lock.unlock();
        block(b);
        lock.lock();
        if (--unfinished == 0)
            roundFinished.notify_all();
    }
}

} // namespace rebranch

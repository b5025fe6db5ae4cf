// Interruption points: long computations call interruptionPoint() at their natural boundaries
// (between the nodes they grow or refit), where a check installed by the caller may end them by
// throwing. The core knows nothing of what is checked; the Python modules check for Ctrl-C.
#pragma once

#include <atomic>
#include <thread>

namespace interruption
{

/// Returns when the computation may go on; throws to end it.
using Check = void (*)();

/// The one thread whose interruption points run a check, and that check (null when none is
/// installed). Worker threads reach interruption points too: they must not touch thread-local
/// storage of a module loaded at run time, which the C library allocates on a thread's first
/// touch and whose failure, when memory runs out, it cannot report but by ending the process.
inline std::atomic<std::thread::id> checkedThread{};
inline std::atomic<Check> installedCheck{nullptr};

/// Runs the check, if the calling thread is the one it was installed on. Callers leave their
/// objects valid here, since whatever the check throws unwinds through them.
inline void interruptionPoint()
{
    if (checkedThread.load(std::memory_order_relaxed) != std::this_thread::get_id())
        return;
    if (const Check check = installedCheck.load(std::memory_order_relaxed))
        check();
}

/// Installs a check on the calling thread for the lifetime of the scope, then restores the one
/// before it; a null check installs nothing. Checks are installed by one thread at a time (the
/// Python modules install theirs on the main thread only).
class ScopedCheck
{
  public:
    explicit ScopedCheck(Check check)
        : installs(check != nullptr), previousThread(checkedThread.load()),
          previous(installedCheck.load())
    {
        if (!installs)
            return;
        installedCheck.store(check);
        checkedThread.store(std::this_thread::get_id());
    }
    ~ScopedCheck()
    {
        if (!installs)
            return;
        checkedThread.store(previousThread);
        installedCheck.store(previous);
    }
    ScopedCheck(const ScopedCheck&) = delete;
    ScopedCheck& operator=(const ScopedCheck&) = delete;

  private:
    bool installs;
    std::thread::id previousThread;
    Check previous;
};

} // namespace interruption

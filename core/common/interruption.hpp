// Interruption points: long computations call interruptionPoint() at their natural boundaries
// (between the nodes they grow or refit), where a check installed by the caller may end them by
// throwing. The core knows nothing of what is checked; the Python modules check for Ctrl-C.
#pragma once

namespace interruption
{

/// Returns when the computation may go on; throws to end it.
using Check = void (*)();

/// The check of the calling thread; null when none is installed.
inline thread_local Check installedCheck = nullptr;

/// Runs the calling thread's check, if any. Callers leave their objects valid here, since
/// whatever the check throws unwinds through them.
inline void interruptionPoint()
{
    if (installedCheck != nullptr)
        installedCheck();
}

/// Installs a check on the calling thread for the lifetime of the scope, then restores the one
/// before it.
class ScopedCheck
{
  public:
    explicit ScopedCheck(Check check) : previous(installedCheck) { installedCheck = check; }
    ~ScopedCheck() { installedCheck = previous; }
    ScopedCheck(const ScopedCheck&) = delete;
    ScopedCheck& operator=(const ScopedCheck&) = delete;

  private:
    Check previous;
};

} // namespace interruption

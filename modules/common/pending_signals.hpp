// Ctrl-C during a long native call: the check the bindings install at the core's interruption
// points (core/common/interruption.hpp). Python runs its signal handlers only between bytecodes,
// so without it a KeyboardInterrupt would wait until the call had finished.
#pragma once

#include "core/common/interruption.hpp"
#include "modules/common/pybind11.hpp"

#include <chrono>

namespace pending_signals
{

/// Time between two looks at the pending signals. A look takes the interpreter lock, which can
/// wait for another thread's turn, so looking at every point would slow a call that released it.
constexpr std::chrono::milliseconds kLookInterval{20};

/// Runs the handlers of pending signals and throws the exception one of them raised
/// (KeyboardInterrupt for Ctrl-C). Looks at most once per kLookInterval; takes the interpreter
/// lock only for the look, so it serves calls that hold the lock as well as calls that released it.
inline void raisePendingSignal()
{
    thread_local std::chrono::steady_clock::time_point lastLook{};
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLook < kLookInterval)
        return;
    lastLook = now;
    py::gil_scoped_acquire lock;
    if (PyErr_CheckSignals() != 0)
        throw py::error_already_set();
}

/// Whether the calling thread is Python's main thread, the only one whose signal handlers run.
/// Call with the interpreter lock held.
inline bool onMainThread()
{
    const py::object main = py::module_::import("threading").attr("main_thread")();
    return main.attr("ident").cast<unsigned long>() == PyThread_get_thread_ident();
}

/// For the lifetime of the scope, the calling thread's interruption points end the computation
/// when a signal handler raises. Only the main thread looks: on any other thread no handler
/// would run, and a thread that asks for the interpreter lock while the interpreter exits is
/// ended by Python on the spot, which must not happen in the middle of a computation. Construct
/// with the interpreter lock held.
class EndOnSignal : public interruption::ScopedCheck
{
  public:
    EndOnSignal() : ScopedCheck(onMainThread() ? &raisePendingSignal : nullptr) {}
};

} // namespace pending_signals

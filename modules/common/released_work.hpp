// Native work on a guarded object without the interpreter lock, so that other Python threads run
// meanwhile: the object refuses every other use until the work ends, and Ctrl-C ends the work at
// its interruption points.
#pragma once

#include "modules/common/interpreter_exit.hpp"
#include "modules/common/object_guard.hpp"
#include "modules/common/pending_signals.hpp"
#include "modules/common/pybind11.hpp"

#include <exception>

namespace released_work
{

/// Runs work() with the interpreter lock released, `object` marked busy with `operation`. work
/// must touch no Python object, and only memory that no other thread can change or free. Call
/// with the lock held. The lock is taken back by a plain call rather than in a destructor, and
/// not at all once the interpreter exits (interpreter_exit.hpp): Python would end a thread that
/// asks for it then by unwinding its stack, and an unwind out of a destructor aborts the process.
template <typename Work>
void runWithoutLock(object_guard::GuardedObject& object, const char* operation, Work&& work)
{
    const object_guard::BusyScope busy(object, operation);
    const pending_signals::EndOnSignal endOnSignal;
    std::exception_ptr failure;
    PyThreadState* const released = PyEval_SaveThread();
    try
    {
        work();
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    interpreter_exit::restoreOrWait(released);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace released_work

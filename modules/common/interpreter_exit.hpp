// A thread that released the interpreter lock must not ask for it back once the interpreter has
// begun to exit: Python ends such a thread on the spot by unwinding its stack, and once the
// interpreter is gone the thread would touch freed state. An atexit callback marks the exit; a
// thread that finishes its work after that waits for the process to end instead.
#pragma once

#include "modules/common/pybind11.hpp"

#include <atomic>
#include <chrono>
#include <thread>

namespace interpreter_exit
{

inline std::atomic<bool> exiting{false};

/// Marks the interpreter's exit in `exiting`, from the first atexit callback. Call once, at
/// module import.
inline void watch()
{
    py::module_::import("atexit").attr("register")(py::cpp_function([] { exiting = true; }));
}

/// Takes the interpreter lock back for the thread state PyEval_SaveThread gave, unless the
/// interpreter is exiting; then waits until the process ends, without ever returning.
inline void restoreOrWait(PyThreadState* state)
{
    while (exiting.load())
        std::this_thread::sleep_for(std::chrono::hours(1));
    PyEval_RestoreThread(state);
}

} // namespace interpreter_exit

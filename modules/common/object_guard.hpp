// The guard every native class's methods go through: pybind11 hands a method, property or
// function the C++ object behind a Python argument through the class's type caster, so a caster
// that refuses unusable objects covers every method of the class, whoever registers it.
#pragma once

#include "modules/common/pybind11.hpp"

#include <string>
#include <type_traits>
#include <typeinfo>

namespace object_guard
{

/// Base of the native classes whose objects are checked before any use. An object is usable once
/// its constructor has run and while no call that released the interpreter lock works on it.
/// Visible like the classes that another module reaches through pybind11's type registry.
class __attribute__((visibility("default"))) GuardedObject
{
  public:
    /// The call working on the object without the interpreter lock, or null when there is none.
    const char* busyWith = nullptr;
};

/// Marks an object busy for the lifetime of the scope; the interpreter lock must be held when the
/// scope starts and ends, as it is around a block that releases it.
class BusyScope
{
  public:
    BusyScope(GuardedObject& object, const char* operation) : object(object)
    {
        object.busyWith = operation;
    }
    ~BusyScope() { object.busyWith = nullptr; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    GuardedObject& object;
};

/// TypeError when src is an instance of the bound class `type` whose C++ object was never
/// constructed (made by __new__ without __init__): its memory holds no object to read.
inline void requireConstructed(py::handle src, const std::type_info& type)
{
    const auto* info = py::detail::get_type_info(type);
    if (info == nullptr || !PyObject_TypeCheck(src.ptr(), info->type))
        return; // not an instance of the class: the ordinary conversion rules apply
    auto* instance = reinterpret_cast<py::detail::instance*>(src.ptr());
    const py::detail::value_and_holder held = instance->get_value_and_holder(info, false);
    if (!held || !held.holder_constructed())
        throw py::type_error(std::string(Py_TYPE(src.ptr())->tp_name) +
                             " object is not initialised: it was created without calling "
                             "__init__");
}

/// RuntimeError when a call that released the interpreter lock is working on the object.
inline void requireIdle(const GuardedObject& object, py::handle src)
{
    if (object.busyWith != nullptr)
        throw std::runtime_error(std::string(Py_TYPE(src.ptr())->tp_name) +
                                 " object is in use by " + object.busyWith +
                                 " in another thread; use it again once that call has returned");
}

} // namespace object_guard

namespace pybind11::detail
{

/// The caster of every guarded class: the ordinary conversion, preceded and followed by the checks.
template <typename T>
class type_caster<T, std::enable_if_t<std::is_base_of_v<object_guard::GuardedObject, T>>>
    : public type_caster_base<T>
{
  public:
    bool load(handle src, bool convert)
    {
        object_guard::requireConstructed(src, typeid(T));
        if (!type_caster_base<T>::load(src, convert))
            return false;
        if (this->value != nullptr)
            object_guard::requireIdle(*static_cast<const T*>(this->value), src);
        return true;
    }
};

} // namespace pybind11::detail

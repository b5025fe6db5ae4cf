// Reading the plain-data form that the to_dict methods write (entries that must be there, the
// format version every form carries, numbers and lists) and pickling through it. Shared by the
// from_dict and the pickling of every module.
#pragma once

#include "modules/common/pybind11.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace state_dict
{

/// The operation that messages about a state name.
inline const std::string kFromDict = "from_dict";

/// The repr of a value, cut short so that a message stays one readable line.
inline std::string shortRepr(const py::handle& value)
{
    const std::string text = py::repr(value);
    const size_t most = 60;
    return text.size() <= most ? text : text.substr(0, most) + "...";
}

/// dict[key]; ValueError naming the key and `where` (the dict's place in the state) when absent.
inline py::object requiredEntry(const py::dict& dict, const char* key, const std::string& where)
{
    if (!dict.contains(key))
        throw std::invalid_argument(kFromDict + ": " + where + " has no '" + key + "'");
    return dict[key];
}

/// ValueError unless state["format_version"] is the integer `version`, the only one read.
inline void checkVersion(const py::dict& state, std::uint64_t version)
{
    const py::object given = requiredEntry(state, "format_version", "state");
    if (!py::isinstance<py::int_>(given) || !given.equal(py::int_(version)))
        throw std::invalid_argument(kFromDict + ": format_version " + shortRepr(given) +
                                    " is not supported (this version reads " +
                                    std::to_string(version) + ")");
}

/// An integer >= 0 (not a bool) for integral T, any real number for floating T; TypeError naming
/// the entry otherwise.
template <typename T>
T scalarArg(const py::handle& value, const std::string& name)
{
    constexpr bool integral = std::is_integral_v<T>;
    py::detail::make_caster<T> caster;
    // Integers load without conversion, so that a float or a negative number is refused.
    if (PyBool_Check(value.ptr()) || !caster.load(value, !integral))
        throw py::type_error(kFromDict + ": " + name + " must be " +
                             (integral ? "an integer >= 0" : "a number") + " (got " +
                             shortRepr(value) + ")");
    return py::detail::cast_op<T>(caster);
}

/// The entries of a list or tuple, each read by entryArg(entry, "name[i]").
template <typename Entry, typename EntryArg>
std::vector<Entry> listArg(const py::handle& values, const std::string& name, EntryArg entryArg)
{
    if (!py::isinstance<py::list>(values) && !py::isinstance<py::tuple>(values))
        throw py::type_error(kFromDict + ": " + name + " must be a list (got " +
                             shortRepr(values) + ")");
    std::vector<Entry> out;
    for (const py::handle value : values)
        out.push_back(entryArg(value, name + "[" + std::to_string(out.size()) + "]"));
    return out;
}

/// A dict; TypeError naming it otherwise.
inline py::dict dictArg(const py::handle& value, const std::string& name)
{
    if (!py::isinstance<py::dict>(value))
        throw py::type_error(kFromDict + ": " + name + " must be a dict (got " + shortRepr(value) +
                             ")");
    return py::reinterpret_borrow<py::dict>(value);
}

template <typename T>
std::vector<T> scalarsArg(const py::handle& values, const std::string& name)
{
    return listArg<T>(values, name, &scalarArg<T>);
}

template <typename T>
std::vector<std::vector<T>> scalarListsArg(const py::handle& values, const std::string& name)
{
    return listArg<std::vector<T>>(values, name, &scalarsArg<T>);
}

/// Registers __getstate__ (get: the plain-data form) and __setstate__ (set: a new object from it),
/// and a __reduce_ex__ that makes every pickle protocol use them. Protocols 0 and 1 would
/// otherwise reduce through copyreg, which calls the pybind11 base class on the object and so
/// ends the process.
template <typename Class, typename Get, typename Set>
void bindPickling(Class& cls, Get get, Set set)
{
    cls.def(py::pickle(std::move(get), std::move(set)));
    // The wrapped object, not a bare py::object, is taken first, so that an object made without
    // __init__ is refused before the protocol argument is looked at.
    cls.def(
        "__reduce_ex__",
        [](const typename Class::type& wrapped, int) {
            // pybind11 finds the Python object that already holds `wrapped`.
            const py::object self = py::cast(wrapped, py::return_value_policy::reference);
            // As protocol 2 and later: a bare object of the same class, then __setstate__.
            return py::make_tuple(py::module_::import("copyreg").attr("__newobj__"),
                                  py::make_tuple(py::type::of(self)),
                                  self.attr("__getstate__")());
        },
        py::arg("protocol"));
}

} // namespace state_dict

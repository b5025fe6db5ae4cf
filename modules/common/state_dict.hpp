// Reading the plain-data form that the to_dict methods write: entries that must be there and the
// format version every form carries. Shared by the from_dict of every module.
#pragma once

#include "modules/common/pybind11.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>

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

} // namespace state_dict

// The plain-data form of a tree: to_dict writes it (export_binding.cpp), and from_dict and
// unpickling rebuild a tree from it (state_binding.cpp).
#pragma once

#include "modules/common/pybind11.hpp"
#include "modules/orvextrees/orvex_tree_py.hpp"

#include <cstdint>

namespace orvex::bindings
{

/// Version of the form. from_dict refuses any other, so that a later change of the form can
/// convert or reject states written before it.
constexpr std::uint64_t kTreeStateVersion = 1;

/// The whole tree as plain Python objects: the to_dict method.
py::dict treeDict(const ClassificationOrvexTreePy& tree);
py::dict treeDict(const RegressionOrvexTreePy& tree);

} // namespace orvex::bindings

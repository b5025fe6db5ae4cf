// The native classes behind the Python classes ClassificationOrvexTree and RegressionOrvexTree.
// Another extension module includes this header to reach a tree's model through pybind11's shared
// type registry; registration and methods are in the other files of modules/orvextrees.
#pragma once

#include "core/tree/orvex_tree_model.hpp"
#include "core/tree/tree_settings.hpp"
#include "modules/common/object_guard.hpp"

#include <cstdint>
#include <memory>

// pybind11 finds a class registered by another module through its type information. GCC with
// libstdc++ matches that by name even under hidden visibility; default visibility keeps the match
// on toolchains that compare type information by address.
#define ORVEX_TREE_PY_VISIBLE __attribute__((visibility("default")))

namespace orvex::bindings
{

/// A classification tree; the Python object owns the model.
class ORVEX_TREE_PY_VISIBLE ClassificationOrvexTreePy : public object_guard::GuardedObject
{
  public:
    std::unique_ptr<orvex::ClassificationOrvexTreeModel> model =
        std::make_unique<orvex::ClassificationOrvexTreeModel>();
    OrvexTreeSettings settings;
    std::uint64_t requestedClasses = 0; ///< n_classes given at construction; 0 means inferred
};

/// A regression tree; the Python object owns the model.
class ORVEX_TREE_PY_VISIBLE RegressionOrvexTreePy : public object_guard::GuardedObject
{
  public:
    std::unique_ptr<orvex::RegressionOrvexTreeModel> model =
        std::make_unique<orvex::RegressionOrvexTreeModel>();
    OrvexTreeSettings settings;
};

} // namespace orvex::bindings

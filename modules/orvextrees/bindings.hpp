// Registration functions of the OrvexTrees classes, one per concept file (fitting, refinement,
// prediction, export, hand-building, persistence), called in turn by the module entry point.
#pragma once

#include "modules/common/pybind11.hpp"
#include "modules/orvextrees/orvex_tree_py.hpp"

namespace orvex::bindings
{

using ClassificationClass = py::class_<ClassificationOrvexTreePy>;
using RegressionClass = py::class_<RegressionOrvexTreePy>;

/// Constructors with their growth settings, and fit.
void bindFitting(ClassificationClass& classification, RegressionClass& regression);
/// refine, the Rebranch sweeps on a thread count chosen per call.
void bindRefinement(ClassificationClass& classification, RegressionClass& regression);
/// predict, predict_proba (classification) and apply.
void bindPrediction(ClassificationClass& classification, RegressionClass& regression);
/// Settings and state properties, to_dict, nodes and export_text.
void bindExport(ClassificationClass& classification, RegressionClass& regression);
/// build, set_univariate_routing, set_categorical_routing and override_routing.
void bindHandBuilding(ClassificationClass& classification, RegressionClass& regression);
/// best_depth_two_tree, the exact search for small classification trees.
void bindSearch(py::module_& module);
/// categorical_chain_bins, the categorical discretizers' chain trained from integer codes.
void bindCategoricalCodes(py::module_& module);
/// optimal_merge, the exact merge of fine bins under binning constraints.
void bindOptimalMerge(py::module_& module);
/// from_dict and pickling; registered after the methods it rebuilds a tree with.
void bindState(ClassificationClass& classification, RegressionClass& regression);

} // namespace orvex::bindings

// Checks and conversions of the OrvexTrees method arguments: arrays of samples, labels, targets and
// weights, and the scalar settings of the constructors. Bodies in arguments.cpp.
#pragma once

#include "modules/common/array_conversion.hpp"
#include "modules/common/pybind11.hpp"

#include <armadillo>
#include <cstdint>
#include <string>

namespace orvex::bindings
{

/// X as a features x samples matrix that lies over the memory of a C-ordered float32 array:
/// NumPy converts (and copies) only an X of another dtype or order, so a float32 C-ordered X is
/// not copied at all. The matrix is valid while `array` lives and is only read.
struct FeatureMatrix
{
    arrayconv::CArray<float> array;
    arma::Mat<float> matrix;
};

/// X, any array-like of shape (N_samples, N_features), as a features x samples matrix.
/// TypeError when it is not numeric, ValueError when it is not 2-D.
FeatureMatrix featureMatrixArg(const py::object& X, const std::string& operation);

/// None gives nSamples ones; otherwise a 1-D array of nSamples finite, non-negative weights.
arma::Row<float> sampleWeightsArg(const py::object& sample_weight, size_t nSamples,
                                  const std::string& operation);

/// Class labels: a 1-D array of nSamples non-negative whole numbers.
arma::Row<arma::uword> labelsArg(const py::object& y, size_t nSamples,
                                 const std::string& operation);

/// Regression targets: a 1-D array of nSamples finite numbers.
arma::Row<float> targetsArg(const py::object& y, size_t nSamples, const std::string& operation);

/// An integer setting of at least `minimum`; None gives 0 (no limit) when noneAllowed.
/// TypeError for a value that is not an integer (bool included), ValueError below the minimum.
std::uint64_t countArg(const py::object& value, const char* name, std::uint64_t minimum,
                       bool noneAllowed);

/// A thread count: a Python or NumPy integer of at least 1 (not a bool); ValueError
/// "<operation>: n_threads must be a positive integer" otherwise.
std::uint64_t threadCountArg(const py::object& n_threads, const std::string& operation);

/// A finite, non-negative float setting; ValueError otherwise.
double nonNegativeArg(double value, const char* name);

/// A sequence of non-negative integers (node ids, features, partitions).
std::vector<std::uint64_t> indexListArg(const py::object& values, const char* name);

/// A sequence of finite numbers; with nonNegative, each also >= 0.
std::vector<double> numberListArg(const py::object& values, const char* name, bool nonNegative);

/// A regression node's statistics hold nothing or the sums {sum w*y, sum w*y^2} of the mean, as
/// growth, refinement and restating leave them; ValueError naming `entry` otherwise.
void checkNodeStatisticsSize(size_t size, const std::string& entry);

/// A sequence whose entries are converted by convert(entry, "name[i]").
template <typename T, typename Convert>
std::vector<T> perEntryArg(const py::object& values, const char* name, Convert convert)
{
    if (!py::isinstance<py::iterable>(values) || py::isinstance<py::str>(values))
        throw py::type_error(std::string(name) + " must be a sequence");
    std::vector<T> out;
    for (const py::handle entry : values)
        out.push_back(convert(py::reinterpret_borrow<py::object>(entry),
                              std::string(name) + "[" + std::to_string(out.size()) + "]"));
    return out;
}

} // namespace orvex::bindings

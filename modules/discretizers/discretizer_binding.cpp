// The Discretizers wording of the shared argument checks, and the features argument.
#include "modules/discretizers/discretizer_binding.hpp"

namespace discretizers_binding
{

/// The fixed messages of a one-dimensional per-sample argument.
arguments::ArrayMessages vectorMessages(const std::string& name)
{
    // The lambdas capture name by value because they are called after this function has returned.
    return {name + " cannot be converted to a float32 array",
            [name](py::ssize_t) { return name + " must be a 1D numpy array"; },
            [name](size_t, size_t) { return name + " length must match X.shape[0]"; }};
}

void requireFeatureMatrix(const FloatArray& X)
{
    // requireDimensions calls only wrongDimensions, so the conversion text and the length function
    // can stay empty.
    arguments::requireDimensions(
        X, 2,
        {"", [](py::ssize_t) {
             return std::string("X must be a 2D numpy array with shape (N_samples, N_features)");
         },
         {}});
}

arma::Col<arma::uword> featuresArg(const IndexArray& features)
{
    // Checked before toVector, whose unchecked<1> would raise pybind11's own error instead of this
    // one.
    if (features.ndim() != 1)
        throw std::invalid_argument("features must be a 1D numpy array");
    // Indices beyond X pass here; FeatureSubset later numbers them past the rows of the copied
    // matrix.
    return arrayconv::toVector<arma::Col<arma::uword>>(features);
}

arma::Row<float> sampleWeightsArg(const py::object& sample_weight, size_t nSamples)
{
    arguments::ArrayMessages messages = vectorMessages("sample_weights");
    // Replaces the conversion text alone; the dimension and length messages keep the name
    // sample_weights.
    messages.notNumeric = "sample_weight cannot be converted to a float32 array";
    return arguments::sampleWeights(sample_weight, nSamples, messages);
}

} // namespace discretizers_binding

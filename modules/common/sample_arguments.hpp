// The per-sample arguments of every module (X, y, sample weights): conversion by NumPy, the checks
// of dimensions and length, and ones for absent weights. Each module passes in its own wording.
#pragma once

#include "modules/common/array_conversion.hpp"

#include <functional>
#include <stdexcept>
#include <string>

namespace arguments
{

/// How one module words the faults of one argument.
struct ArrayMessages
{
    /// TypeError text for an object NumPy cannot convert.
    std::string notNumeric;
    /// ValueError text for an array of `ndim` dimensions where another count is needed.
    std::function<std::string(py::ssize_t ndim)> wrongDimensions;
    /// ValueError text for `length` entries where X has nSamples samples.
    std::function<std::string(size_t length, size_t nSamples)> wrongLength;
};

/// Any object NumPy can turn into an array of T (of the layout Array asks for);
/// TypeError(messages.notNumeric) otherwise.
template <typename T, typename Array = arrayconv::ForcedArray<T>>
Array numericArray(const py::object& object, const ArrayMessages& messages)
{
    Array array = Array::ensure(object);
    if (!array)
        throw py::type_error(messages.notNumeric);
    return array;
}

/// std::invalid_argument(messages.wrongDimensions) unless the array has ndim dimensions.
inline void requireDimensions(const py::array& array, py::ssize_t ndim,
                              const ArrayMessages& messages)
{
    if (array.ndim() != ndim)
        throw std::invalid_argument(messages.wrongDimensions(array.ndim()));
}

/// std::invalid_argument(messages.wrongLength) unless there is one entry per sample.
inline void requireLength(size_t length, size_t nSamples, const ArrayMessages& messages)
{
    if (length != nSamples)
        throw std::invalid_argument(messages.wrongLength(length, nSamples));
}

/// A 1-D array of nSamples entries copied into an Armadillo row (or column) Vector.
template <typename Vector, typename T>
Vector sampleVector(const arrayconv::ForcedArray<T>& array, size_t nSamples,
                    const ArrayMessages& messages)
{
    requireDimensions(array, 1, messages);
    requireLength(static_cast<size_t>(array.shape(0)), nSamples, messages);
    return arrayconv::toVector<Vector>(array);
}

/// None gives nSamples ones; any other object becomes a 1-D row of nSamples float32 weights.
inline arma::Row<float> sampleWeights(const py::object& sample_weight, size_t nSamples,
                                      const ArrayMessages& messages)
{
    if (sample_weight.is_none())
        return arma::Row<float>(nSamples, arma::fill::ones);
    return sampleVector<arma::Row<float>>(numericArray<float>(sample_weight, messages), nSamples,
                                          messages);
}

} // namespace arguments

// Conversion between NumPy arrays and Armadillo containers, shared by every binding: inputs are
// force-cast to the target dtype and copied into containers owned by the call, whatever their
// memory order; outputs are always new arrays or lists owned by the caller.
#pragma once

#include "modules/common/pybind11.hpp"

#include <armadillo>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace arrayconv
{

/// An array argument of any numeric dtype, cast by NumPy to T, in any memory order.
template <typename T>
using ForcedArray = py::array_t<T, py::array::forcecast>;

/// Copies a 2-D (N_samples, N_features) array into a features x samples matrix: row f is feature f
/// and column i is sample i, which is the layout the discretizers and the tree engine read.
inline arma::Mat<float> toFeatureMatrix(const ForcedArray<float>& X)
{
    const auto in = X.unchecked<2>();
    const py::ssize_t nSamples = in.shape(0);
    const py::ssize_t nFeatures = in.shape(1);
    arma::Mat<float> matrix(nFeatures, nSamples);
    for (py::ssize_t i = 0; i < nSamples; ++i)
    {
        float* column = matrix.colptr(i);
        for (py::ssize_t f = 0; f < nFeatures; ++f)
            column[f] = in(i, f);
    }
    return matrix;
}

/// Copies a 1-D array into an Armadillo vector (arma::Col or arma::Row) of element type Elem.
template <typename Vector, typename T>
Vector toVector(const ForcedArray<T>& array)
{
    const auto in = array.template unchecked<1>();
    Vector out(in.shape(0));
    for (py::ssize_t i = 0; i < in.shape(0); ++i)
        out[i] = static_cast<typename Vector::elem_type>(in(i));
    return out;
}

/// A new 1-D NumPy array of dtype T holding the entries of a container, in order.
template <typename T, typename Container>
py::array_t<T> toNumpy(const Container& values)
{
    py::array_t<T> out(static_cast<py::ssize_t>(values.size()));
    T* data = out.mutable_data();
    size_t k = 0;
    for (const auto& v : values)
        data[k++] = static_cast<T>(v);
    return out;
}

/// A new Python list of floats.
inline py::list toFloatList(const std::vector<double>& values)
{
    py::list out;
    for (double v : values)
        out.append(v);
    return out;
}

/// A new Python list holding one new uint64 array per index list.
template <typename Index>
py::list toIndexArrays(const std::vector<std::vector<Index>>& lists)
{
    py::list out;
    for (const auto& indices : lists)
        out.append(toNumpy<std::uint64_t>(indices));
    return out;
}

/// Interprets any object NumPy can turn into a float32 array; TypeError when it cannot.
inline ForcedArray<float> toFloat32Array(const py::object& object, const char* name)
{
    ForcedArray<float> array = ForcedArray<float>::ensure(object);
    if (!array)
        throw py::type_error(std::string(name) + " cannot be converted to a float32 array");
    return array;
}

} // namespace arrayconv

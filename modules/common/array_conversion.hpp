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

/// Copies the given columns of a 2-D (N_samples, N_features) array into a features x samples
/// matrix: row k is column columns[k] and column i is sample i, which is the layout the
/// discretizers and the tree engine read. Throws std::out_of_range for a column beyond the array.
inline arma::Mat<float> toFeatureMatrix(const ForcedArray<float>& X,
                                        const std::vector<arma::uword>& columns)
{
    const auto in = X.unchecked<2>();
    const py::ssize_t nSamples = in.shape(0);
    for (const arma::uword c : columns)
        if (c >= static_cast<arma::uword>(in.shape(1)))
            throw std::out_of_range("column index beyond the array");
    arma::Mat<float> matrix(columns.size(), nSamples);
    if (columns.empty())
        return matrix; // no memory behind the columns: colptr would offset a null pointer
    for (py::ssize_t i = 0; i < nSamples; ++i)
    {
        float* column = matrix.colptr(i);
        for (size_t k = 0; k < columns.size(); ++k)
            column[k] = in(i, static_cast<py::ssize_t>(columns[k]));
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

/// An array of dtype T in C order, for inputs that are viewed rather than copied.
template <typename T>
using CArray = py::array_t<T, py::array::c_style | py::array::forcecast>;

/// Any object as a C-ordered array of dtype T: NumPy copies only when the dtype or the order
/// differs, and raises its own error when it cannot convert.
template <typename T>
CArray<T> toCArray(const py::object& object)
{
    return CArray<T>(object);
}

/// A features x samples matrix over the memory of a C-ordered 2-D (N_samples, N_features) array,
/// without copying: row i of the array is column i of the matrix. The array must outlive the view,
/// and callers hold the view const: it may lie over a read-only array, which is never written.
inline arma::Mat<float> featureMatrixView(const CArray<float>& X)
{
    // Armadillo's constructor takes a non-const pointer; a const matrix never writes through it.
    return arma::Mat<float>(const_cast<float*>(X.data()), static_cast<arma::uword>(X.shape(1)),
                            static_cast<arma::uword>(X.shape(0)), false, true);
}

/// A row vector over the memory of a C-ordered 1-D array, without copying. The array must
/// outlive the view. Throws std::domain_error "array is not writeable" for a read-only array.
template <typename T>
arma::Row<T> rowView(CArray<T>& array)
{
    return arma::Row<T>(array.mutable_data(), static_cast<arma::uword>(array.shape(0)), false,
                        true);
}

/// A copy of a C-ordered 1-D array as an Armadillo row.
template <typename T>
arma::Row<T> rowCopy(const CArray<T>& array)
{
    return arma::Row<T>(array.data(), static_cast<arma::uword>(array.shape(0)));
}

} // namespace arrayconv

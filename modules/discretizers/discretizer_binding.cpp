// Argument checks and conversions shared by the Discretizers classes.
#include "modules/discretizers/discretizer_binding.hpp"

namespace discretizers_binding
{

arma::Mat<float> featureMatrixArg(const FloatArray& X)
{
    if (X.ndim() != 2)
        throw std::invalid_argument(
            "X must be a 2D numpy array with shape (N_samples, N_features)");
    return arrayconv::toFeatureMatrix(X);
}

arma::Col<arma::uword> featuresArg(const IndexArray& features)
{
    if (features.ndim() != 1)
        throw std::invalid_argument("features must be a 1D numpy array");
    return arrayconv::toVector<arma::Col<arma::uword>>(features);
}

arma::Row<float> sampleWeightsArg(const py::object& sample_weight, size_t nSamples)
{
    if (sample_weight.is_none())
        return arma::Row<float>(nSamples, arma::fill::ones);
    const FloatArray array = arrayconv::toFloat32Array(sample_weight, "sample_weight");
    if (array.ndim() != 1)
        throw std::invalid_argument("sample_weights must be a 1D numpy array");
    arma::Row<float> weights = arrayconv::toVector<arma::Row<float>>(array);
    if (weights.n_elem != nSamples)
        throw std::invalid_argument("sample_weights length must match X.shape[0]");
    return weights;
}

} // namespace discretizers_binding

// Argument checks, conversions and criterion parsing shared by the Discretizers classes.
#include "modules/discretizers/discretizer_binding.hpp"

#include <cctype>

namespace discretizers_binding
{

std::string normalizeCriterion(const std::string& criterion)
{
    const char* whiteSpace = " \t\n\v\f\r";
    const size_t first = criterion.find_first_not_of(whiteSpace);
    if (first == std::string::npos)
        return "";
    const size_t last = criterion.find_last_not_of(whiteSpace);
    std::string normalized = criterion.substr(first, last - first + 1);
    for (char& c : normalized)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return normalized;
}

size_t chooseCriterion(const std::string& criterion, std::initializer_list<CriterionName> table,
                       const std::string& expected)
{
    const std::string normalized = normalizeCriterion(criterion);
    for (const CriterionName& entry : table)
        if (normalized == entry.name)
            return entry.choice;
    throw std::invalid_argument("criterion must be " + expected + " (got '" + normalized + "')");
}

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

// Persistence of the Discretizers classes: to_dict writes a discretizer's whole state as plain
// Python objects, from_dict and unpickling rebuild it. Helpers in state_binding.cpp.
#pragma once

#include "core/discretize/saved_bins.hpp"
#include "core/discretize/univariate_classification_discretizer.hpp"
#include "core/discretize/univariate_regression_discretizer.hpp"
#include "core/split/splitter_criterion.hpp"
#include "modules/common/criterion_names.hpp"
#include "modules/common/pybind11.hpp"
#include "modules/common/state_dict.hpp"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace discretizers_binding
{

/// Version of the plain-data form. from_dict refuses any other, so that a later change of the form
/// can convert or reject states written before it.
constexpr std::uint64_t kStateVersion = 1;

using state_dict::kFromDict;
using state_dict::listArg;
using state_dict::requiredEntry;
using state_dict::scalarArg;
using state_dict::scalarListsArg;
using state_dict::scalarsArg;
using state_dict::shortRepr;

/// state[key] of the top-level state dict.
inline py::object stateEntry(const py::dict& state, const char* key)
{
    return requiredEntry(state, key, "state");
}
/// A Python bool; TypeError otherwise.
bool boolArg(const py::handle& value, const std::string& name);
/// A str; TypeError otherwise.
std::string stringArg(const py::handle& value, const std::string& name);

py::list chainList(const std::vector<discretize::CategoricalNode>& chain);
/// A list of dicts with the members of CategoricalNode as keys.
std::vector<discretize::CategoricalNode> chainArg(const py::handle& chain);

template <typename T>
py::list plainList(const std::vector<T>& values)
{
    py::list out;
    for (const T& value : values)
        if constexpr (std::is_arithmetic_v<T>)
            out.append(value);
        else
            out.append(plainList(value));
    return out;
}

/// The criterion value of a held discretizer.
template <typename S>
criteria::Criterion criterionOf(const discretize::UnivariateClassificationDiscretizer<S>&)
{
    return split::splitterCriterion<S>;
}
template <typename S>
criteria::Criterion criterionOf(const discretize::UnivariateRegressionDiscretizer<S>&)
{
    return split::splitterCriterion<S>;
}
inline criteria::Criterion criterionOf(const discretize::CategoricalClassificationDiscretizer& d)
{
    return d.criterion;
}
inline criteria::Criterion criterionOf(const discretize::CategoricalRegressionDiscretizer& d)
{
    return d.criterion;
}

/// What maps a sample to its bin: a univariate discretizer's feature and thresholds.
template <typename T>
void writeMapping(const discretize::UnivariateDiscretizer<double, T>& d, py::dict& out)
{
    out["featureIndex"] = d.featureIndex;
    out["thresholds"] = plainList(d.thresholds);
}

/// What maps a sample to its bin: a categorical discretizer's indicator rows and chain.
template <typename T>
void writeMapping(const discretize::CategoricalDiscretizer<double, T>& d, py::dict& out)
{
    out["featureIndices"] = plainList(d.featureIndices);
    out["chain"] = chainList(d.nodes);
}

template <typename T>
void writeBins(const std::vector<T>& binPredictions,
               const discretize::InnerDiscretizerBase<double>& d,
               py::dict& out)
{
    out["binPredictions"] = plainList(binPredictions);
    out["leafNodeWeights"] = plainList(d.leafNodeWeights);
    out["leafSampleCounts"] = plainList(d.leafSampleCounts);
    out["leafStats"] = plainList(d.leafStats);
    out["inSampleDiscretizations"] = plainList(d.inSampleDiscretizations);
}

template <typename T>
discretize::SavedBins<T> savedBinsArg(const py::dict& state)
{
    discretize::SavedBins<T> bins;
    bins.binPredictions = scalarsArg<T>(stateEntry(state, "binPredictions"), "binPredictions");
    bins.leafNodeWeights = scalarsArg<double>(stateEntry(state, "leafNodeWeights"),
                                              "leafNodeWeights");
    bins.leafSampleCounts = scalarsArg<size_t>(stateEntry(state, "leafSampleCounts"),
                                               "leafSampleCounts");
    bins.leafStats = scalarListsArg<double>(stateEntry(state, "leafStats"), "leafStats");
    bins.inSampleDiscretizations = scalarListsArg<size_t>(
        stateEntry(state, "inSampleDiscretizations"), "inSampleDiscretizations");
    return bins;
}

/// The length of a regression discretizer's missing-bin statistics: a univariate one sums the
/// targets of its missing samples whatever its criterion; a categorical one has no missing samples
/// and keeps zeros of its regular bins' length.
template <typename T>
size_t missingStatisticsSize(const discretize::UnivariateDiscretizer<double, T>&, size_t)
{
    return criteria::kMeanStatistics;
}
template <typename T>
size_t missingStatisticsSize(const discretize::CategoricalDiscretizer<double, T>&,
                             size_t regularSize)
{
    return regularSize;
}

[[noreturn]] inline void refuseEntry(const std::string& entry, const std::string& rule)
{
    throw std::invalid_argument(kFromDict + ": " + entry + " " + rule);
}

/// Refuses statistics of another length than training gives: the criterion's for every regular
/// bin (one total per class, or a regression criterion's sums), `missingSize` for the missing bin.
inline void checkStatisticsSizes(const std::vector<std::vector<double>>& leafStats,
                                 size_t regularSize, size_t missingSize, const std::string& kept)
{
    for (size_t b = 0; b < leafStats.size(); ++b)
    {
        const size_t expected = b + 1 < leafStats.size() ? regularSize : missingSize;
        if (leafStats[b].size() != expected)
            refuseEntry("leafStats[" + std::to_string(b) + "]",
                        "has " + std::to_string(leafStats[b].size()) + " entries but " + kept +
                            " keeps " + std::to_string(expected) + " for " +
                            (b + 1 < leafStats.size() ? "a regular bin" : "the missing bin"));
    }
}

/// Refuses sample lists that disagree with the counts or with one another: training puts every
/// sample in exactly one bin, so together the lists hold 0 .. n-1 once each, and a bin's count is
/// the length of its list.
inline void checkSampleLists(const discretize::InnerDiscretizerBase<double>& d)
{
    size_t numSamples = 0;
    for (size_t b = 0; b < d.inSampleDiscretizations.size(); ++b)
    {
        if (d.leafSampleCounts[b] != d.inSampleDiscretizations[b].size())
            refuseEntry("leafSampleCounts[" + std::to_string(b) + "]",
                        "= " + std::to_string(d.leafSampleCounts[b]) +
                            " but inSampleDiscretizations[" + std::to_string(b) + "] holds " +
                            std::to_string(d.inSampleDiscretizations[b].size()) + " samples");
        numSamples += d.inSampleDiscretizations[b].size();
    }
    std::vector<bool> seen(numSamples, false);
    for (size_t b = 0; b < d.inSampleDiscretizations.size(); ++b)
        for (const size_t sample : d.inSampleDiscretizations[b])
        {
            if (sample >= numSamples || seen[sample])
                refuseEntry("inSampleDiscretizations[" + std::to_string(b) + "]",
                            "holds sample " + std::to_string(sample) + ", which " +
                                (sample >= numSamples ? "is not below the " +
                                                            std::to_string(numSamples) +
                                                            " samples of all bins"
                                                      : "an earlier bin or entry holds"));
            seen[sample] = true;
        }
}

/// Refuses bin values of a restored discretizer that no training gives, though the lengths
/// agree: a weight that is NaN, infinite or negative, statistics of another length than the
/// criterion keeps (class totals of the first bin's length, the number of classes), a
/// prediction that names no class, and sample lists that disagree with the counts.
template <typename Discretizer>
void checkBinValues(const Discretizer& d)
{
    for (size_t b = 0; b < d.leafNodeWeights.size(); ++b)
        if (!std::isfinite(d.leafNodeWeights[b]) || d.leafNodeWeights[b] < 0)
            refuseEntry("leafNodeWeights[" + std::to_string(b) + "]", "must be finite and >= 0");
    checkSampleLists(d);
    const criteria::Criterion criterion = criterionOf(d);
    const std::string kept = std::string("a bin of ") + criterion_names::criterionName(criterion);
    if (!criteria::isClassification(criterion))
    {
        const size_t regularSize = criteria::regressionStatisticsSize(criterion);
        checkStatisticsSizes(d.leafStats, regularSize, missingStatisticsSize(d, regularSize),
                             kept);
        return;
    }
    const size_t numClasses = d.leafStats.at(0).size();
    for (size_t b = 0; b < d.leafStats.size(); ++b)
        if (d.leafStats[b].size() != numClasses)
            refuseEntry("leafStats[" + std::to_string(b) + "]",
                        "has " + std::to_string(d.leafStats[b].size()) +
                            " class totals but leafStats[0] has " + std::to_string(numClasses));
    if constexpr (std::is_integral_v<typename decltype(d.binPredictions)::value_type>)
        for (size_t b = 0; b < d.binPredictions.size(); ++b)
            if (d.binPredictions[b] >= numClasses)
                refuseEntry("binPredictions[" + std::to_string(b) + "]",
                            "= " + std::to_string(d.binPredictions[b]) +
                                " is not below the number of classes (" +
                                std::to_string(numClasses) + ")");
}

template <typename T>
void restoreMapping(discretize::UnivariateDiscretizer<double, T>& d, const py::dict& state,
                    discretize::SavedBins<T> bins)
{
    discretize::restoreTrained(d, scalarArg<size_t>(stateEntry(state, "featureIndex"),
                                                    "featureIndex"),
                   scalarsArg<double>(stateEntry(state, "thresholds"), "thresholds"),
                   std::move(bins), kFromDict);
}

template <typename T>
void restoreMapping(discretize::CategoricalDiscretizer<double, T>& d, const py::dict& state,
                    discretize::SavedBins<T> bins)
{
    discretize::restoreTrained(d,
                   scalarsArg<arma::uword>(stateEntry(state, "featureIndices"), "featureIndices"),
                               chainArg(stateEntry(state, "chain")), std::move(bins), kFromDict);
}

template <typename>
struct IsVariant : std::false_type
{
};
template <typename... Alternatives>
struct IsVariant<std::variant<Alternatives...>> : std::true_type
{
};

/// Calls visitor with the concrete discretizer a wrapper holds.
template <typename Wrapper, typename Visitor>
decltype(auto) visitDiscretizer(Wrapper& self, Visitor&& visitor)
{
    if constexpr (IsVariant<decltype(self.discretizer)>::value)
        return std::visit(std::forward<Visitor>(visitor), self.discretizer);
    else
        return visitor(self.discretizer);
}

template <typename Wrapper>
py::dict discretizerDict(Wrapper& self)
{
    return visitDiscretizer(self, [](const auto& d) {
        py::dict out;
        out["format_version"] = kStateVersion;
        out["criterion"] = criterion_names::criterionName(criterionOf(d));
        out["numLeaves"] = d.numLeaves;
        out["trained"] = d.trained == 1;
        // An untrained discretizer shows nothing but numLeaves, so nothing else is kept.
        if (d.trained == 1)
        {
            writeMapping(d, out);
            writeBins(d.binPredictions, d, out);
        }
        return out;
    });
}

template <typename Wrapper>
Wrapper discretizerFromDict(const py::dict& state)
{
    state_dict::checkVersion(state, kStateVersion);
    Wrapper restored(stringArg(stateEntry(state, "criterion"), "criterion"));
    if (boolArg(stateEntry(state, "trained"), "trained"))
        visitDiscretizer(restored, [&state](auto& d) {
            using Prediction = typename std::decay_t<decltype(d.binPredictions)>::value_type;
            restoreMapping(d, state, savedBinsArg<Prediction>(state));
            checkBinValues(d);
        });
    restored.base().numLeaves = scalarArg<size_t>(stateEntry(state, "numLeaves"), "numLeaves");
    return restored;
}

extern const char* const kToDictDoc;
extern const char* const kFromDictDoc;

/// Registers to_dict, from_dict and pickling.
template <typename Wrapper>
void bindStateMethods(py::class_<Wrapper>& cls)
{
    cls.def("to_dict", &discretizerDict<Wrapper>, kToDictDoc);
    cls.def_static("from_dict", &discretizerFromDict<Wrapper>, py::arg("state"), kFromDictDoc);
    state_dict::bindPickling(cls, &discretizerDict<Wrapper>, &discretizerFromDict<Wrapper>);
}

} // namespace discretizers_binding

// What the four Discretizers classes share: criterion normalisation, argument checks and
// conversions, the wrapper that holds a discretizer chosen by criterion, and the registration of
// the common member list. Each class's own file only names its criteria and held types.
#pragma once

#include "core/discretize/inner_discretizer_base.hpp"
#include "core/split/splitter_criterion.hpp"
#include "modules/common/array_conversion.hpp"
#include "modules/common/criterion_names.hpp"
#include "modules/common/object_guard.hpp"
#include "modules/common/pending_signals.hpp"
#include "modules/common/sample_arguments.hpp"
#include "modules/discretizers/state_binding.hpp"
#include "modules/discretizers/stored_features.hpp"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace discretizers_binding
{

using FloatArray = arrayconv::ForcedArray<float>;
using IndexArray = arrayconv::ForcedArray<std::uint64_t>;

using criterion_names::chooseCriterion;

/// X must be 2-D (N_samples, N_features).
void requireFeatureMatrix(const FloatArray& X);
/// The features argument as a column of indices; it must be 1-D.
arma::Col<arma::uword> featuresArg(const IndexArray& features);
/// The messages of a 1-D per-sample argument: "<name> must be a 1D numpy array", "<name> length
/// must match X.shape[0]".
arguments::ArrayMessages vectorMessages(const std::string& name);
/// y as a row of labels or targets; it must be 1-D with one entry per sample.
template <typename Row, typename T>
Row responsesArg(const arrayconv::ForcedArray<T>& y, size_t nSamples)
{
    return arguments::sampleVector<Row>(y, nSamples, vectorMessages("y"));
}
/// None gives N_samples ones; otherwise a 1-D array of N_samples weights.
arma::Row<float> sampleWeightsArg(const py::object& sample_weight, size_t nSamples);

/// A new, untrained discretizer of the kind and criterion of `held`.
template <typename Discretizer>
Discretizer blankLike(const Discretizer& held)
{
    if constexpr (std::is_default_constructible_v<Discretizer>)
        return Discretizer();
    else
        return Discretizer(held.criterion);
}

/// Holds one discretizer among Alternatives. Trainer is the Train interface they share; Dtype
/// the NumPy type of their bin predictions.
template <typename TrainerT, typename Dtype, typename... Alternatives>
class DiscretizerHolder : public object_guard::GuardedObject
{
  public:
    using Trainer = TrainerT;
    using PredictionDtype = Dtype;

    /// The held discretizer's outputs.
    discretize::InnerDiscretizerBase<double>& base()
    {
        return std::visit([](auto& d) -> discretize::InnerDiscretizerBase<double>& { return d; },
                          discretizer);
    }
    /// Predictions of the bins the discretizer predicts for, converted to Dtype.
    std::vector<Dtype> binPredictions()
    {
        return std::visit(
            [](auto& d) {
                return std::vector<Dtype>(d.binPredictions.begin(), d.binPredictions.end());
            },
            discretizer);
    }
    /// The features of the list `features` that Train reads.
    std::vector<arma::uword> trainReads(const arma::Col<arma::uword>& features)
    {
        return std::visit([&features](auto& d) { return featuresTrainReads(d, features); },
                          discretizer);
    }
    /// Runs train(Trainer&) on a blank discretizer of the held kind and puts that one in place of
    /// the held one when train returns: a Train that throws leaves every output as it was, and
    /// one that returns leaves nothing of an earlier training behind. train hands Train the
    /// matrix of `read`; the features the discretizer stores are numbered as X's again.
    template <typename TrainFn>
    void trainFresh(const arguments::FeatureSubset& read, TrainFn train)
    {
        std::visit(
            [this, &read, &train](auto& held) {
                using Held = std::decay_t<decltype(held)>;
                static_assert(std::is_nothrow_move_constructible_v<Held>,
                              "a trained discretizer must move into place, not be copied");
                Held fresh = blankLike(held);
                train(static_cast<Trainer&>(fresh));
                renumberFeatures(fresh, [&read](arma::uword row) { return read.toFeature(row); });
                // Move construction, not assignment: an assignment would assign the shared
                // virtual base once per path to it, the second time from a moved-from source.
                // `held` is destroyed here and not used again.
                discretizer.template emplace<Held>(std::move(fresh));
            },
            discretizer);
    }

    /// Bins of the samples of X, from a copy of only the features the discretizer reads.
    arma::Row<arma::uword> transform(const FloatArray& X)
    {
        return std::visit(
            [&X](auto& d) {
                const arguments::FeatureSubset read(featuresTransformReads(d),
                                                    static_cast<arma::uword>(X.shape(1)));
                const arma::Mat<float> matrix = read.rowsOf(X);
                const NumberedByRows numbered(d, read);
                arma::Row<arma::uword> bins;
                d.transform(matrix, bins);
                return bins;
            },
            discretizer);
    }

    std::variant<Alternatives...> discretizer;

  protected:
    template <typename... Args>
    explicit DiscretizerHolder(Args&&... args) : discretizer(std::forward<Args>(args)...)
    {
    }
};

/// Holds one discretizer among Alternatives, chosen at construction by the criterion of its
/// splitter (splitterCriterion).
template <typename TrainerT, typename Dtype, typename... Alternatives>
class VariantDiscretizerPy : public DiscretizerHolder<TrainerT, Dtype, Alternatives...>
{
  public:
    explicit VariantDiscretizerPy(criteria::Criterion criterion) { emplace(criterion); }

  private:
    template <size_t I = 0>
    void emplace(criteria::Criterion criterion)
    {
        if constexpr (I < sizeof...(Alternatives))
        {
            using Alternative = std::variant_alternative_t<I, std::variant<Alternatives...>>;
            if (split::splitterCriterion<typename Alternative::Splitter> == criterion)
                this->discretizer.template emplace<I>();
            else
                emplace<I + 1>(criterion);
        }
    }
};

/// Holds one discretizer whose criterion is a value stored inside it, given at construction.
template <typename TrainerT, typename Dtype, typename Discretizer>
class SingleDiscretizerPy : public DiscretizerHolder<TrainerT, Dtype, Discretizer>
{
  public:
    explicit SingleDiscretizerPy(criteria::Criterion criterion)
        : DiscretizerHolder<TrainerT, Dtype, Discretizer>(std::in_place_index<0>, criterion)
    {
    }
};

/// Train's X and features: the features Train reads, copied from X alone, and the features list
/// numbered by the rows of that copy.
struct TrainingFeatures
{
    arguments::FeatureSubset read;
    arma::Mat<float> matrix;
    arma::Col<arma::uword> features;
};

template <typename Wrapper>
TrainingFeatures trainingFeatures(Wrapper& self, const FloatArray& X, const IndexArray& features)
{
    requireFeatureMatrix(X);
    const arma::Col<arma::uword> featureList = featuresArg(features);
    arguments::FeatureSubset read(self.trainReads(featureList),
                                  static_cast<arma::uword>(X.shape(1)));
    arma::Mat<float> matrix = read.rowsOf(X);
    arma::Col<arma::uword> rows = read.toRows(featureList);
    return {std::move(read), std::move(matrix), std::move(rows)};
}

/// Registers a Discretizers class: constructor, Train, the outputs, the numLeaves property and
/// the persistence methods, in this order, with the argument names and defaults every class shares.
template <typename Wrapper>
void bindDiscretizerClass(py::module_& m, const char* name)
{
    using Trainer = typename Wrapper::Trainer;
    py::class_<Wrapper> cls(m, name);
    cls.def(py::init<const std::string&>(), py::arg("criterion") = Wrapper::defaultCriterion);

    if constexpr (std::is_base_of_v<discretize::ClassificationDiscretizer, Trainer>)
        cls.def(
            "Train",
            [](Wrapper& self, const FloatArray& X, const IndexArray& features,
               const IndexArray& y, size_t numClasses, size_t minLeafSize, double minGainSplit,
               size_t maxDepth, size_t maxLeafNodes, const py::object& sample_weight) {
                const TrainingFeatures input = trainingFeatures(self, X, features);
                const auto labels = responsesArg<arma::Row<arma::uword>>(y, input.matrix.n_cols);
                const arma::Row<float> weights =
                    sampleWeightsArg(sample_weight, input.matrix.n_cols);
                const pending_signals::EndOnSignal endOnSignal;
                self.trainFresh(input.read, [&](Trainer& trainer) {
                    trainer.Train(input.matrix, input.features, labels, numClasses, minLeafSize,
                                  minGainSplit, maxDepth, maxLeafNodes, weights);
                });
            },
            py::arg("X"), py::arg("features"), py::arg("y"), py::arg("numClasses"),
            py::arg("minLeafSize") = 1, py::arg("minGainSplit") = 1e-7, py::arg("maxDepth") = 0,
            py::arg("maxLeafNodes") = 0, py::arg("sample_weight") = py::none());
    else
        cls.def(
            "Train",
            [](Wrapper& self, const FloatArray& X, const IndexArray& features,
               const FloatArray& y, size_t minLeafSize, double minGainSplit, size_t maxDepth,
               size_t maxLeafNodes, const py::object& sample_weight) {
                const TrainingFeatures input = trainingFeatures(self, X, features);
                const auto targets = responsesArg<arma::Row<float>>(y, input.matrix.n_cols);
                const arma::Row<float> weights =
                    sampleWeightsArg(sample_weight, input.matrix.n_cols);
                const pending_signals::EndOnSignal endOnSignal;
                self.trainFresh(input.read, [&](Trainer& trainer) {
                    trainer.Train(input.matrix, input.features, targets, minLeafSize, minGainSplit,
                                  maxDepth, maxLeafNodes, weights);
                });
            },
            py::arg("X"), py::arg("features"), py::arg("y"), py::arg("minLeafSize") = 1,
            py::arg("minGainSplit") = 1e-7, py::arg("maxDepth") = 0,
            py::arg("maxLeafNodes") = 0, py::arg("sample_weight") = py::none());

    cls.def("getLeafNodeWeights", [](Wrapper& self) {
        const discretize::InnerDiscretizerBase<double>& d = self.base();
        d.requireTrained();
        return arrayconv::toFloatList(d.leafNodeWeights);
    });
    cls.def(
        "transform",
        [](Wrapper& self, const FloatArray& X) {
            requireFeatureMatrix(X);
            return arrayconv::toNumpy<std::uint64_t>(self.transform(X));
        },
        py::arg("X"));
    cls.def("getInSampleDiscretizations", [](Wrapper& self) {
        const discretize::InnerDiscretizerBase<double>& d = self.base();
        d.requireTrained();
        return arrayconv::toIndexArrays(d.inSampleDiscretizations);
    });
    cls.def("getBinPredictions", [](Wrapper& self) {
        self.base().requireTrained();
        return arrayconv::toNumpy<typename Wrapper::PredictionDtype>(self.binPredictions());
    });
    cls.def_property(
        "numLeaves", [](Wrapper& self) { return self.base().getNumLeaves(); },
        [](Wrapper& self, size_t numLeaves) { self.base().numLeaves = numLeaves; });
    bindStateMethods(cls);
}

} // namespace discretizers_binding

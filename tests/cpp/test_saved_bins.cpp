// Restoring trained discretizers from their saved bins: a copy maps like the original, and a state
// that training could not give is refused without touching the discretizer.
#include "core/discretize/saved_bins.hpp"
#include "core/discretize/univariate_classification_discretizer.hpp"

#include "tests/cpp/test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using criteria::Criterion;
using discretize::CategoricalClassificationDiscretizer;
using discretize::InnerDiscretizerBase;
using discretize::SavedBins;
using discretize::UnivariateClassificationDiscretizer;
using discretize::restoreTrained;
using split::GiniSplitter;

namespace
{

// Collects what training left in a discretizer into the form restoreTrained takes. The bin
// predictions come as a separate argument because their element type T differs between
// discretizers, while the rest is read through the common base. The braces fill SavedBins by
// position, so their order must follow its members.
template <typename T>
SavedBins<T> savedBinsOf(const std::vector<T>& binPredictions,
                         const InnerDiscretizerBase<double>& d)
{
    return {binPredictions, d.inSampleDiscretizations, d.leafSampleCounts, d.leafNodeWeights,
            d.leafStats};
}

// Returns the output row of transform by value, so that two discretizers can be compared in one
// expression.
arma::Row<arma::uword> transformed(const InnerDiscretizerBase<double>& d, const arma::Mat<float>& X)
{
    arma::Row<arma::uword> out;
    d.transform(X, out);
    return out;
}

using GiniDiscretizer = UnivariateClassificationDiscretizer<GiniSplitter>;

// Trains on one feature with two classes. Among the finite values the label changes between 2 and
// 3 and again between 11 and 12, so one cut cannot separate the classes. The last sample is NaN,
// so the saved state also comes from data with a missing value.
GiniDiscretizer trainedUnivariate()
{
    GiniDiscretizer d;
    d.Train(column({1, 2, 3, 10, 11, 12, kNaN}), arma::Col<arma::uword>{0},
            arma::Row<arma::uword>{0, 0, 1, 1, 1, 0, 1}, 2, 1, 1e-7, 0, 0, {});
    return d;
}

TEST(SavedBins, RestoredUnivariateMapsAndReportsLikeTheOriginal)
{
    const GiniDiscretizer original = trainedUnivariate();
    GiniDiscretizer copy;
    restoreTrained(copy, original.featureIndex, original.thresholds,
                   savedBinsOf(original.binPredictions, original), "test");
    // The probes cover trained values, points between them such as 2.5 and 11.5 where the label
    // changes, values outside the trained range, and NaN and both infinities.
    const arma::Mat<float> X = column({-5, 1, 2.5, 3, 6.5, 10, 11.5, 100, kNaN, kInf, -kInf});
    EXPECT_TRUE(arma::all(transformed(copy, X) == transformed(original, X)));
    EXPECT_EQ(copy.numLeaves, original.numLeaves);
    EXPECT_EQ(copy.binPredictions, original.binPredictions);
    EXPECT_EQ(copy.leafStats, original.leafStats);
    EXPECT_EQ(copy.inSampleDiscretizations, original.inSampleDiscretizations);
}

TEST(SavedBins, RestoredChainMapsLikeTheOriginal)
{
    CategoricalClassificationDiscretizer original(Criterion::Gini);
    // Rows are features and columns are samples. Sample 4 sets features 0 and 1 together, while
    // samples 3 and 5 are both all zero but carry labels 0 and 1, so no rule can separate those
    // two.
    arma::Mat<float> X = {{1, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 0}};
    original.Train(X, arma::Col<arma::uword>{0, 1, 2}, arma::Row<arma::uword>{0, 1, 2, 0, 0, 1},
                   3, 1, 1e-7, 0, 0, {});
    CategoricalClassificationDiscretizer copy(Criterion::Gini);
    restoreTrained(copy, original.featureIndices, original.nodes,
                   savedBinsOf(original.binPredictions, original), "test");
    EXPECT_TRUE(arma::all(transformed(copy, X) == transformed(original, X)));
    // The single-sample path is checked apart from the matrix transform above.
    EXPECT_EQ(copy.transformSample({0, 0, 1}), original.transformSample({0, 0, 1}));
}

TEST(SavedBins, ARefusedStateLeavesTheDiscretizerUntouched)
{
    const GiniDiscretizer original = trainedUnivariate();
    // The edits below read elements 0 and 1, so a shorter list has to stop the test here.
    ASSERT_GE(original.thresholds.size(), 2u);
    // Three copies of valid thresholds, each then spoiled in its own way. The saved bins stay
    // intact, so the thresholds alone cause the refusal.
    std::vector<std::vector<double>> refused(3, original.thresholds);
    refused[0][1] = refused[0][0]; // not strictly increasing
    refused[1].back() = 1e9; // the last bin does not reach +inf
    // This also removes the +infinity at the end, so the case breaks two rules, and the message
    // must still contain "expected".
    refused[2].pop_back(); // one threshold short
    const std::vector<std::string> reasons = {"strictly increasing", "+infinity", "expected"};
    for (size_t k = 0; k < refused.size(); ++k)
    {
        GiniDiscretizer copy;
        const std::string message = messageOf([&] {
            restoreTrained(copy, 0, refused[k], savedBinsOf(original.binPredictions, original),
                           "test");
        });
        EXPECT_NE(message.find(reasons[k]), std::string::npos) << message;
        // The copy was never trained, so trained at 0 and empty thresholds mean that nothing was
        // written before the refusal.
        EXPECT_EQ(copy.trained, 0);
        EXPECT_TRUE(copy.thresholds.empty());
    }
}

} // namespace

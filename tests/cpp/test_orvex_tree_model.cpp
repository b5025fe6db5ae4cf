// Routing of one sample through an orvex node: the order and messages of its checks, and the bin
// map from a trained discretizer's bins to partitions.
#include "core/tree/orvex_tree_model.hpp"

#include "core/discretize/univariate_classification_discretizer.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <type_traits>

using criteria::Criterion;
using discretize::UnivariateClassificationDiscretizer;
using orvex::ClassificationOrvexTreeModel;
using orvex::OrvexNode;
using orvex::OrvexTreeModel;
using orvex::RegressionOrvexTreeModel;
using split::GiniSplitter;

namespace
{

const float kNaN = std::numeric_limits<float>::quiet_NaN();

/// Exception type and message of a call.
template <typename Exception, typename F>
std::string messageOf(F&& f)
{
    // An exception of an unrelated type is not caught here and fails the test by itself; a call
    // that does not throw returns the closing text, which matches no expected message.
    try
    {
        f();
    }
    catch (const Exception& e)
    {
        return e.what();
    }
    return "no exception of the expected type";
}

/// A node routing on feature 1 with a Gini discretizer cut at 5: bin 0 (<= 5), bin 1 (> 5) and
/// the missing bin 2, mapped to partitions {1, 0, 1}.
OrvexNode routedNode()
{
    auto d = std::make_shared<UnivariateClassificationDiscretizer<GiniSplitter>>();
    // Only feature 1 varies. The classes part between 2 and 8, and the cut is their midpoint, 5; a
    // training that read feature 0 would find nothing to split.
    const arma::Mat<float> X = {{0, 0, 0, 0}, {1, 2, 8, 9}};
    d->Train(X, arma::Col<arma::uword>{1}, arma::Row<arma::uword>{0, 0, 1, 1}, 2, 1, 1e-7, 0, 0,
             arma::Row<float>());
    OrvexNode node;
    node.isLeaf = false;
    node.numPartitions = 2;
    node.routingFeatures = {1};
    // The map differs from the bin numbers for bins 0 and 1, so a route that returned the bin
    // itself would be noticed.
    node.binToPartition = {1, 0, 1};
    node.innerDiscretizer = d;
    return node;
}

} // namespace

TEST(OrvexNode, GathersRoutingFeatureValuesInTheirOrder)
{
    // X is features x samples, so sample 1 is the column {2, 4, 6}. A feature listed twice is
    // gathered twice.
    const arma::Mat<float> X = {{1, 2}, {3, 4}, {5, 6}};
    OrvexNode node;
    node.routingFeatures = {2, 0, 2};
    EXPECT_EQ(node.gatherRoutingFeatureValues(X, 1), (std::vector<float>{6, 2, 6}));
}

TEST(OrvexNode, GatherChecksRoutingFeaturesThenSampleThenEachFeature)
{
    const arma::Mat<float> X(3, 2, arma::fill::zeros);
    OrvexNode node;
    // An empty routing is reported even when the sample is out of range as well.
    EXPECT_EQ(messageOf<std::runtime_error>([&] { node.gatherRoutingFeatureValues(X, 2); }),
              "routingFeatures is empty");
    // Feature 3 is one past the last row. With sample 2 also out of range the sample is reported;
    // only the valid sample 1 lets the check reach the feature.
    node.routingFeatures = {0, 3};
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { node.gatherRoutingFeatureValues(X, 2); }),
              "gatherRoutingFeatureValues: sample column out of range for X");
    EXPECT_EQ(messageOf<std::invalid_argument>([&] { node.gatherRoutingFeatureValues(X, 1); }),
              "gatherRoutingFeatureValues: routing feature index out of range for X");
}

TEST(OrvexNode, RoutesEachBinThroughTheBinMap)
{
    // routeToPartition takes the gathered values, here the single value of feature 1, not a whole
    // sample.
    const OrvexNode node = routedNode();
    EXPECT_EQ(node.routeToPartition({2.0f}), 1u);  // bin 0
    EXPECT_EQ(node.routeToPartition({5.0f}), 1u);  // on the cut: bin 0
    EXPECT_EQ(node.routeToPartition({8.5f}), 0u);  // bin 1
    EXPECT_EQ(node.routeToPartition({kNaN}), 1u);  // missing bin
}

TEST(OrvexNode, RouteChecksDiscretizerThenBinMapThenBin)
{
    OrvexNode node = routedNode();
    // The faults pile up from here on, each new one being checked before those already present.
    // Two entries cover only the regular bins, so NaN, which lands in missing bin 2, runs past the
    // map.
    node.binToPartition = {0, 1};
    EXPECT_EQ(messageOf<std::runtime_error>([&] { node.routeToPartition({kNaN}); }),
              "bin out of range");
    // An empty map has its own message, although bin 0 would be out of range for it too.
    node.binToPartition.clear();
    EXPECT_EQ(messageOf<std::runtime_error>([&] { node.routeToPartition({1.0f}); }),
              "binToPartition is empty");
    // The map is still empty, so this message shows that the discretizer is checked first.
    node.innerDiscretizer.reset();
    EXPECT_EQ(messageOf<std::runtime_error>([&] { node.routeToPartition({1.0f}); }),
              "innerDiscretizer is not set");
}

TEST(OrvexNode, RouteReportsTheDiscretizersOwnErrors)
{
    OrvexNode node = routedNode();
    EXPECT_EQ(messageOf<std::runtime_error>([&] { node.routeToPartition({}); }),
              "featureValues is empty");
    // The bin map is still complete, so the only fault left is the untrained discretizer, whose
    // own message must come through unchanged.
    node.innerDiscretizer = std::make_shared<UnivariateClassificationDiscretizer<GiniSplitter>>();
    EXPECT_EQ(messageOf<std::runtime_error>([&] { node.routeToPartition({1.0f}); }),
              "Cannot use discretizer outputs without first training it");
}

TEST(OrvexTreeModel, CriterionIsReadThroughTheBaseAndDefaultsByKind)
{
    ClassificationOrvexTreeModel classification;
    RegressionOrvexTreeModel regression;
    // Refers to the same object as regression, so the later change of splitCriterion must show
    // through it: criterion() reads the current value, not one fixed at construction.
    const OrvexTreeModel& base = regression;
    EXPECT_EQ(static_cast<const OrvexTreeModel&>(classification).criterion(), Criterion::Gini);
    EXPECT_EQ(base.criterion(), Criterion::SquaredError);
    regression.splitCriterion = Criterion::AbsoluteError;
    EXPECT_EQ(base.criterion(), Criterion::AbsoluteError);
    EXPECT_FALSE(base.fitted);
    // Checked at compile time: the base needs a virtual function for criterion() to reach the
    // derived model's field.
    static_assert(std::is_polymorphic_v<OrvexTreeModel>);
}

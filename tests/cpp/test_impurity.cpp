// Impurity helpers on closed-form statistics vectors.
#include "core/split/impurity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using split::classImpurity;
using split::entropyImpurity;
using split::giniImpurity;
using split::squaredErrorImpurity;

TEST(Impurity, EvenTwoClassVector)
{
    EXPECT_DOUBLE_EQ(giniImpurity({2, 2}, 4), 0.5);
    EXPECT_DOUBLE_EQ(entropyImpurity({2, 2}, 4), 1.0);
}

TEST(Impurity, PureAndEmptyVectorsAreZero)
{
    EXPECT_EQ(entropyImpurity({4, 0}, 4), 0.0);
    // +0, not -0: the sign shows in the bits of every impurity a pure node adds to.
    EXPECT_FALSE(std::signbit(entropyImpurity({4, 0}, 4)));
    EXPECT_EQ(giniImpurity({4, 0}, 4), 0.0);
    EXPECT_EQ(giniImpurity({0, 0}, 0), 0.0);
    EXPECT_EQ(entropyImpurity({0, 0}, 0), 0.0);
}

TEST(Impurity, EntropyIsBaseTwoAndSkipsNonPositiveEntries)
{
    // Four equally likely classes carry two bits; a negative entry is ignored, not logged.
    EXPECT_DOUBLE_EQ(entropyImpurity({1, 1, 1, 1}, 4), 2.0);
    EXPECT_DOUBLE_EQ(entropyImpurity({2, -1, 2}, 4), 1.0);
}

TEST(Impurity, SquaredErrorIsWeightedVariance)
{
    // Targets 1 and 3 with unit weights: S1 = 4, S2 = 10, variance 1.
    EXPECT_DOUBLE_EQ(squaredErrorImpurity({4, 10}, 2), 1.0);
    EXPECT_EQ(squaredErrorImpurity({4, 10}, 0), 0.0);
}

TEST(Impurity, ClassImpurityIsTheCriterionsOwnAndRefusesRegressionCriteria)
{
    const std::vector<double> weights{1, 2, 5};
    EXPECT_EQ(classImpurity(criteria::Criterion::Gini, weights, 8), giniImpurity(weights, 8));
    EXPECT_EQ(classImpurity(criteria::Criterion::Entropy, weights, 8),
              entropyImpurity(weights, 8));
    EXPECT_THROW(classImpurity(criteria::Criterion::SquaredError, weights, 8),
                 std::invalid_argument);
    EXPECT_THROW(classImpurity(static_cast<criteria::Criterion>(3), weights, 8),
                 std::invalid_argument);
}

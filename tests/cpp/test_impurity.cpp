// Impurity helpers on closed-form statistics vectors.
#include "core/split/impurity.hpp"

#include <gtest/gtest.h>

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

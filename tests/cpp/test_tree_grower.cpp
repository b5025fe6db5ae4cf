// The growth loop's stopping rules and expansion order, on a scripted binary tree.
#include "core/discretize/tree_grower.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using discretize::TreeGrower;
using discretize::kGrowthEpsilon;

namespace
{

struct Node
{
    size_t depth = 0;
    double impurity = 1.0;
    double gain = 0.0;
    int id = 0; // children of id are 2*id+1 (left) and 2*id+2 (right)
};

/// A scripted tree: every node is impure and splittable with the gain listed for it
/// (default 0.1); records which nodes were searched and which were split, in order.
struct Script
{
    std::map<int, double> gains;
    std::map<int, double> impurities;
    std::vector<int> searched;
    std::vector<int> split;

    std::vector<int> run(size_t minLeaf, double minGain, size_t maxDepth, size_t maxLeaves,
                         double rootImpurity = 1.0)
    {
        TreeGrower<Node> grower({minLeaf, minGain, maxDepth, maxLeaves});
        Node root;
        root.impurity = rootImpurity;
        grower.grow(
            root,
            [this](Node& n, size_t) {
                searched.push_back(n.id);
                n.gain = gains.count(n.id) ? gains[n.id] : 0.1;
                return true;
            },
            [this](Node& n) {
                auto child = [&](int id) {
                    Node c;
                    c.depth = n.depth + 1;
                    c.id = id;
                    c.impurity = impurities.count(id) ? impurities[id] : 1.0;
                    return c;
                };
                return std::vector<Node>{child(2 * n.id + 2), child(2 * n.id + 1)};
            },
            [this](Node& parent, std::vector<Node>&) { split.push_back(parent.id); });
        return split;
    }
};

} // namespace

TEST(TreeGrower, PureRootIsNeverSearched)
{
    Script s;
    EXPECT_TRUE(s.run(1, 0.0, 0, 0, kGrowthEpsilon).empty());
    EXPECT_TRUE(s.searched.empty());
}

TEST(TreeGrower, DepthLimitAllowsThatManySplitLevels)
{
    Script one;
    EXPECT_EQ(one.run(1, 0.0, 1, 0), (std::vector<int>{0}));
    Script two;
    // Depth first, left subtree first: the stack receives [right, left].
    EXPECT_EQ(two.run(1, 0.0, 2, 0), (std::vector<int>{0, 1, 2}));
}

TEST(TreeGrower, LeafLimitExpandsBestGainFirst)
{
    Script s;
    s.gains = {{0, 0.5}, {1, 0.2}, {2, 0.3}};
    EXPECT_EQ(s.run(1, 0.0, 0, 3), (std::vector<int>{0, 2}));
    // The split that reaches the limit leaves its children unsearched: none would be split.
    EXPECT_EQ(s.searched, (std::vector<int>{0, 2, 1}));

    Script single;
    EXPECT_TRUE(single.run(1, 0.0, 0, 1).empty());
    Script two;
    EXPECT_EQ(two.run(1, 0.0, 0, 2), (std::vector<int>{0}));
    EXPECT_EQ(two.searched, (std::vector<int>{0}));
}

TEST(TreeGrower, GainTestToleratesRoundingShortfall)
{
    Script within;
    within.gains = {{0, 0.5 - kGrowthEpsilon / 2}};
    EXPECT_EQ(within.run(1, 0.5, 1, 0), (std::vector<int>{0}));
    Script below;
    below.gains = {{0, 0.49}};
    EXPECT_TRUE(below.run(1, 0.5, 1, 0).empty());
}

TEST(TreeGrower, PureChildIsNotSearched)
{
    Script s;
    s.impurities = {{1, 0.0}};
    EXPECT_EQ(s.run(1, 0.0, 2, 0), (std::vector<int>{0, 2}));
    EXPECT_EQ(s.searched, (std::vector<int>{0, 2}));
}

TEST(TreeGrower, LargeLeafLimitGivesTheUnlimitedTree)
{
    Script unlimited;
    std::vector<int> a = unlimited.run(1, 0.0, 3, 0);
    Script limited;
    std::vector<int> b = limited.run(1, 0.0, 3, 100);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.size(), 7u);
}

// Expansion order of the growth frontiers.
#include "core/discretize/frontiers.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace
{

struct Item
{
    double gain;
    int id;
};

template <typename Frontier>
std::vector<int> drain(Frontier& frontier)
{
    std::vector<int> order;
    while (!frontier.empty())
    {
        order.push_back(frontier.top().id);
        frontier.pop();
    }
    return order;
}

} // namespace

TEST(Frontiers, StackIsLastInFirstOut)
{
    frontiers::Stack<Item> stack;
    for (int id = 0; id < 3; ++id)
        stack.push({0.0, id});
    EXPECT_EQ(stack.size(), 3u);
    EXPECT_EQ(drain(stack), (std::vector<int>{2, 1, 0}));
}

TEST(Frontiers, HeapExpandsLargestGainFirst)
{
    frontiers::Heap<Item> heap;
    heap.push({0.2, 0});
    heap.push({0.3, 1});
    heap.push({0.1, 2});
    EXPECT_EQ(drain(heap), (std::vector<int>{1, 0, 2}));
}

TEST(Frontiers, HeapResolvesEqualGainsLikeTheStandardHeapAlgorithms)
{
    // Four equal gains: push keeps insertion order in the array; each pop moves the last element
    // into the hole, which descends to the right child on ties.
    frontiers::Heap<Item> heap;
    for (int id = 0; id < 4; ++id)
        heap.push({1.0, id});
    EXPECT_EQ(drain(heap), (std::vector<int>{0, 2, 1, 3}));
}

TEST(Frontiers, NanGainsRankBySignBit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    frontiers::Heap<Item> heap;
    heap.push({inf, 0});
    heap.push({nan, 1});
    heap.push({-nan, 2});
    heap.push({-inf, 3});
    EXPECT_EQ(drain(heap), (std::vector<int>{1, 0, 3, 2}));
    EXPECT_FALSE(frontiers::gainOrdersBefore(-0.0, 0.0));
    EXPECT_FALSE(frontiers::gainOrdersBefore(0.0, -0.0));
}

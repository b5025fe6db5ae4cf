// The shape check shared by prediction, hand-building and refinement: which fault it reports
// first, and what the two scopes of child ids change.
#include "core/tree/tree_shape.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace
{

using orvex::ChildIdScope;
using orvex::ShapeFault;
using Kind = ShapeFault::Kind;

struct ShapeCase
{
    orvex::ChildrenLists children;
    std::uint64_t root;
    ChildIdScope scope;
    Kind kind;
    std::uint64_t node;
    std::uint64_t parent;
};

class FirstFault : public testing::TestWithParam<ShapeCase>
{
};

TEST_P(FirstFault, IsReportedWithItsIds)
{
    const ShapeCase& c = GetParam();
    const ShapeFault fault = orvex::findShapeFault(c.children, c.root, c.scope);
    EXPECT_EQ(fault.kind, c.kind);
    if (c.kind != Kind::None)
    {
        EXPECT_EQ(fault.node, c.node);
        EXPECT_EQ(fault.parent, c.parent);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ShapeCheck, FirstFault,
    testing::Values(
        ShapeCase{{{1, 2}, {}, {}}, 0, ChildIdScope::All, Kind::None, 0, 0},
        // A subtree root: lists outside it are not walked.
        ShapeCase{{{0}, {2}, {}}, 1, ChildIdScope::Reachable, Kind::None, 0, 0},
        ShapeCase{{{}}, 1, ChildIdScope::Reachable, Kind::RootOutOfRange, 1, 1},
        ShapeCase{{{1}, {0}}, 0, ChildIdScope::Reachable, Kind::ReachedTwice, 0, 1},
        ShapeCase{{{1, 1}, {}}, 0, ChildIdScope::All, Kind::ReachedTwice, 1, 0},
        // An unreachable list with a foreign id counts only when every list is checked, and then
        // before a node reached twice.
        ShapeCase{{{1}, {}, {9}}, 0, ChildIdScope::Reachable, Kind::None, 0, 0},
        ShapeCase{{{1, 1}, {}, {9}}, 0, ChildIdScope::All, Kind::ChildOutOfRange, 9, 2},
        ShapeCase{{{1, 5}, {}}, 0, ChildIdScope::Reachable, Kind::ChildOutOfRange, 5, 0}));

TEST(ShapeCheck, TheTreeWordingNamesTheOperation)
{
    const auto messageOf = [](const orvex::ChildrenLists& children, std::uint64_t root) {
        try
        {
            orvex::checkTreeShape(children, root, "build");
        }
        catch (const std::invalid_argument& e)
        {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(messageOf({{1, 2}, {}, {}}, 0), "no error");
    EXPECT_EQ(messageOf({{}}, 3), "build: root 3 is not below the node count 1");
    EXPECT_EQ(messageOf({{4}}, 0), "build: child 4 of node 0 is not below the node count 1");
    EXPECT_EQ(messageOf({{0}}, 0), "build: node 0 is reached twice from the root");
}

} // namespace

// The leaf of every sample; see sample_leaves.hpp.
#include "refine/sample_leaves.hpp"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <utility>

using orvex::OrvexNode;

namespace rebranch
{

// The numbering depends only on the child lists, and the leaves are then filled by running update
// over every node id. A sample that no leaf's list holds keeps kNoNode.
SampleLeaves::SampleLeaves(const std::vector<OrvexNode>& nodes,
                           const std::vector<std::vector<std::uint64_t>>& children,
                           const NodeSamples& nodeSamples, size_t numSamples)
    : leaves(numSamples, kNoNode)
{
    numberSubtrees(children);
    std::vector<std::uint64_t> every(nodes.size());
    std::iota(every.begin(), every.end(), std::uint64_t{0});
    update(nodes, nodeSamples, every);
}

// With children 0: {1, 2} and 1: {3, 4}, the preorder of nodes 0, 1, 3, 4, 2 is 0, 1, 2, 3, 4, and
// node 1 covers [1, 4). Later updates do not renumber, so the numbers hold only while the child
// lists stay as they were.
void SampleLeaves::numberSubtrees(const std::vector<std::vector<std::uint64_t>>& children)
{
    const std::uint64_t numNodes = children.size();
    std::vector<bool> isChild(numNodes, false);
    for (const std::vector<std::uint64_t>& kids : children)
        for (const std::uint64_t kid : kids)
            isChild.at(kid) = true;
    preorder.assign(numNodes, kNoNode);
    subtreeEnd.assign(numNodes, kNoNode);
    std::uint64_t next = 0;
    // A stack of (node, children entered so far) rather than recursion: a chain of single-sample
    // leaves is as deep as the training set is large.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> stack;
    for (std::uint64_t top = 0; top < numNodes; ++top)
    {
        if (isChild.at(top))
            continue;
        preorder.at(top) = next++;
        stack.emplace_back(top, 0);
        while (!stack.empty())
        {
            // These references point into the stack and die at the emplace_back below, so the
            // counter is advanced and the child copied out first.
            auto& [node, entered] = stack.back();
            const std::vector<std::uint64_t>& kids = children.at(node);
            if (entered == kids.size())
            {
                // All descendants are numbered by now, so next is one past the last of them; a
                // childless node gets an interval of length one.
                subtreeEnd.at(node) = next;
                stack.pop_back();
                continue;
            }
            const std::uint64_t kid = kids.at(entered++);
            preorder.at(kid) = next++;
            stack.emplace_back(kid, 0);
        }
    }
}

// Entries are overwritten, never cleared: a sample that moved keeps its old leaf unless its new
// one is among the ids.
void SampleLeaves::update(const std::vector<OrvexNode>& nodes, const NodeSamples& nodeSamples,
                          const std::vector<std::uint64_t>& ids)
{
    for (const std::uint64_t id : ids)
        if (nodes.at(id).isLeaf)
            for (const std::uint64_t sample : nodeSamples.at(id))
                leaves.at(sample) = id;
}

std::uint64_t SampleLeaves::childHolding(const std::vector<std::uint64_t>& kids,
                                         std::uint64_t sample) const
{
    const std::uint64_t leaf = leafOf(sample);
    if (leaf != kNoNode && !kids.empty())
    {
        // The binary search needs kids in ascending preorder, which list order gives. In the
        // example above, leaf 4 has position 3, the search stops at child 2 (number 4), and child
        // 1 before it holds 3.
        const std::uint64_t position = preorder.at(leaf);
        // The first child numbered after the leaf; the one before it is the only candidate.
        const auto after = std::upper_bound(
            kids.begin(), kids.end(), position,
            [this](std::uint64_t p, std::uint64_t kid) { return p < preorder.at(kid); });
        if (after != kids.begin())
        {
            const std::uint64_t kid = *std::prev(after);
            if (preorder.at(kid) <= position && position < subtreeEnd.at(kid))
                return kid;
        }
    }
    throw std::logic_error("SampleLeaves::childHolding: the sample's leaf is in no child");
}

} // namespace rebranch

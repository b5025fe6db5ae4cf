// Node statistics recomputed from samples; see node_statistics.hpp.
#include "core/tree/node_statistics.hpp"

#include "core/tree/sample_walk.hpp"


namespace orvex
{

// Rebuilds a tree's per-node statistics by sending samples down its existing routings. The
// clearing functions empty the model's statistics first; restateStatistics then collects the
// samples that reach each node and passes them to the target's recordNode.
void clearNodeStatistics(ClassificationOrvexTreeModel& model) { model.nodeClassWeights.clear(); }

void clearNodeStatistics(RegressionOrvexTreeModel& model)
{
    model.nodeStats.clear();
    model.nodeSampleCounts.clear();
    model.nodeValues.clear();
}

void restateStatistics(const OrvexTreeModel& model, GrowthTarget& target,
                       const arma::Mat<float>& X, const arma::Row<float>& weights,
                       const std::string& operation)
{
    std::vector<SampleList> reached(model.nodes.size());
    for (std::uint64_t s = 0; s < X.n_cols; ++s)
        if (weights(s) > 0)
            reached.at(model.root).push_back(s);
    // Parents before children: a pass from the root hands each node's samples down a level.
    std::vector<std::uint64_t> pending{model.root};
    // A node is pushed only after its parent has handed down its samples, so its list is complete
    // when popped. The order among siblings does not matter, because recording waits until the
    // walk is over.
    while (!pending.empty())
    {
        const std::uint64_t id = pending.back();
        pending.pop_back();
        const OrvexNode& node = model.nodes.at(id);
        if (node.isLeaf)
            continue;
        const std::vector<std::uint64_t>& kids = model.children.at(id);
        for (const std::uint64_t s : reached.at(id))
        {
            const auto pastChildren = [&](std::uint64_t partition, size_t numChildren) {
                throwPastChildren(operation, id, partition, numChildren);
            };
            reached.at(childReached(node, kids, X, s, pastChildren)).push_back(s);
        }
        pending.insert(pending.end(), kids.begin(), kids.end());
    }
    // Nodes without samples are recorded too, with an empty list, so that the appended entries
    // stay aligned with node ids.
    for (const SampleList& samples : reached)
        target.recordNode(samples, {});
}

} // namespace orvex

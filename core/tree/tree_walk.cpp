// Checks, leaves and leaf predictions of orvex trees; see tree_walk.hpp.
#include "core/tree/tree_walk.hpp"

#include "core/tree/sample_walk.hpp"

#include <algorithm>
#include <stdexcept>

namespace orvex
{
namespace
{

/// The common checks of both kinds; perNodeEntries is the length of the kind's per-node vector.
void checkWalkable(const OrvexTreeModel& model, size_t perNodeEntries, const char* perNodeName,
                   const std::string& operation)
{
    if (!model.fitted)
        throw std::logic_error(operation + ": the tree is not fitted; call fit or build first");
    const size_t n = model.nodes.size();
    const auto sizeError = [&](const char* name, size_t size) {
        return std::runtime_error(operation + ": " + name + " has " + std::to_string(size) +
                                  " entries but the tree has " + std::to_string(n) + " nodes");
    };
    // The shape check bounds child ids by the number of children lists. Requiring that number, and
    // the per-node vector's length, to equal the node count makes every id it accepts a valid
    // index into all three.
    if (model.children.size() != n)
        throw sizeError("children", model.children.size());
    if (perNodeEntries != n)
        throw sizeError(perNodeName, perNodeEntries);
    // checkTreeShape reports a bad shape as std::invalid_argument; it is rethrown with the same
    // message as std::runtime_error, the type callers are promised for a broken model.
    try
    {
        checkTreeShape(model.children, model.root, operation);
    }
    catch (const std::invalid_argument& e)
    {
        throw std::runtime_error(e.what());
    }
}

} // namespace

void checkPredictable(const ClassificationOrvexTreeModel& model, const std::string& operation)
{
    checkWalkable(model, model.nodeClassWeights.size(), "nodeClassWeights", operation);
    // Zero classes is rejected even if every entry is empty too, since predictedClass would then
    // return 0 for a class that does not exist.
    for (size_t i = 0; i < model.nodeClassWeights.size(); ++i)
        if (model.nodeClassWeights[i].size() != model.numClasses || model.numClasses == 0)
            throw std::runtime_error(operation + ": node " + std::to_string(i) + " has " +
                                     std::to_string(model.nodeClassWeights[i].size()) +
                                     " class weights but numClasses is " +
                                     std::to_string(model.numClasses));
}

void checkPredictable(const RegressionOrvexTreeModel& model, const std::string& operation)
{
    checkWalkable(model, model.nodeValues.size(), "nodeValues", operation);
}

std::vector<std::uint64_t> leavesOf(const OrvexTreeModel& model, const arma::Mat<float>& X,
                                    const std::string& operation)
{
    // Still needed after the shape check, which sees only the children lists and the root, not the
    // partitions that a node's routing yields.
    const auto pastChildren = [&operation](std::uint64_t id, std::uint64_t p, size_t numChildren) {
        throwPastChildren(operation, id, p, numChildren);
    };
    // The shape check guarantees a tree, so every step goes one level down.
    std::vector<std::uint64_t> leaves(X.n_cols);
    for (std::uint64_t sample = 0; sample < X.n_cols; ++sample)
        leaves.at(sample) =
            walkToLeaf(model.nodes, model.children, model.root, X, sample, pastChildren);
    return leaves;
}

std::uint64_t predictedClass(const std::vector<double>& classWeights)
{
    // max_element keeps the earliest of equal maxima, so weights 2, 5, 5 give class 1 and ties go
    // to the lower index.
    return static_cast<std::uint64_t>(
        std::max_element(classWeights.begin(), classWeights.end()) - classWeights.begin());
}

std::vector<double> classProbabilities(const std::vector<double>& classWeights)
{
    double total = 0.0;
    for (const double w : classWeights)
        total += w;
    // Starts out uniform and is overwritten only for a positive total: weights 1 and 3 give 0.25
    // and 0.75, while 0 and 0 keep 0.5 each and avoid dividing by zero. A NaN total fails the
    // comparison and also stays uniform.
    std::vector<double> probabilities(classWeights.size(), 1.0 / classWeights.size());
    if (total > 0)
        for (size_t k = 0; k < classWeights.size(); ++k)
            probabilities[k] = classWeights[k] / total;
    return probabilities;
}

} // namespace orvex

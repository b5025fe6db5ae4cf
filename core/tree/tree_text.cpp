// The rule list of an orvex tree; see tree_text.hpp.
#include "core/tree/tree_text.hpp"

#include "core/discretize/categorical_discretizer.hpp"

#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>

using discretize::CategoricalDiscretizer;
using discretize::CategoricalNode;
using discretize::InnerDiscretizerBase;
using discretize::UnivariateThresholds;

namespace orvex
{
namespace
{

/// Names features and numbers for the text.
struct Formatter
{
    // Held by reference, so a Formatter must not outlive the name list that treeText was given.
    const std::vector<std::string>& featureNames;
    int decimals;

    std::string feature(std::uint64_t f) const
    {
        // Tested before the range check below, because an empty list means generated names and
        // would otherwise reject every feature index.
        if (featureNames.empty())
            return "feature_" + std::to_string(f);
        if (f >= featureNames.size())
            throw std::invalid_argument("export_text: feature_names has " +
                                        std::to_string(featureNames.size()) +
                                        " names but the tree routes on feature " +
                                        std::to_string(f));
        return featureNames[f];
    }
};

std::string joinOr(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : " or ") + part;
    // An empty list arises when no bin maps to the partition; the child still gets its line, so
    // its subtree stays visible in the text.
    return text.empty() ? "(no bin leads here)" : text;
}

/// Conditions of a univariate routing: runs of neighbouring bins become one interval.
std::vector<std::string> intervalConditions(const std::vector<double>& thresholds,
                                            const std::vector<bool>& regularBins,
                                            const std::string& name, const Formatter& format)
{
    std::vector<std::string> parts;
    const double inf = std::numeric_limits<double>::infinity();
    // Bin b covers values above thresholds[b - 1] up to and including thresholds[b]; bin 0 has no
    // lower bound. With thresholds 1.5, 4, inf and bins 1 and 2 selected, the run starts at b = 1,
    // ends at last = 2 and gives "name > 1.5" at one decimal.
    for (size_t b = 0; b < regularBins.size(); ++b)
    {
        // Only the first bin of a run passes. The scan for last does not advance b, so without the
        // second test the later bins of the run would be reported again.
        if (!regularBins[b] || (b > 0 && regularBins[b - 1]))
            continue;
        size_t last = b;
        while (last + 1 < regularBins.size() && regularBins[last + 1])
            ++last;
        const double lower = b == 0 ? -inf : thresholds.at(b - 1);
        const double upper = thresholds.at(last);
        // Both ends open means the run spans the whole number line, which leaves only the missing
        // bin outside it.
        if (lower == -inf && upper == inf)
            parts.push_back(name + " is not missing");
        else if (lower == -inf)
            parts.push_back(name + " <= " + fixed(upper, format.decimals));
        else if (upper == inf)
            parts.push_back(name + " > " + fixed(lower, format.decimals));
        else
            parts.push_back(fixed(lower, format.decimals) + " < " + name +
                            " <= " + fixed(upper, format.decimals));
    }
    return parts;
}

/// Conditions of a categorical routing: the chain's category of each bin.
std::vector<std::string> categoryConditions(const CategoricalDiscretizer<double, arma::uword>& d,
                                            const std::vector<bool>& regularBins,
                                            const Formatter& format)
{
    // This text stays for a bin that no inner chain node names through onLeaf. The bound check in
    // the loop drops an onLeaf that is not a regular bin, so the write stays inside binText.
    std::vector<std::string> binText(regularBins.size(), "none of the chain's categories set");
    for (const CategoricalNode& chainNode : d.nodes)
        if (!chainNode.isLeaf && chainNode.onLeaf < binText.size())
            binText[chainNode.onLeaf] = format.feature(chainNode.splitFeature) + " set";
    std::vector<std::string> parts;
    for (size_t b = 0; b < regularBins.size(); ++b)
        if (regularBins[b])
            parts.push_back(binText[b]);
    return parts;
}

/// Which bins of the node's routing lead to partition p, in words.
std::string condition(const OrvexNode& node, std::uint64_t p, const Formatter& format)
{
    const InnerDiscretizerBase<double>* d = node.innerDiscretizer.get();
    const size_t numBins = node.binToPartition.size();
    // Returning on an empty map also protects the subtraction below, where numBins - 1 would wrap
    // around to a huge size.
    if (d == nullptr || numBins == 0)
        return "(no routing)";
    // The last entry of binToPartition belongs to the missing bin, so four entries mean three
    // regular bins.
    std::vector<bool> regularBins(numBins - 1);
    for (size_t b = 0; b + 1 < numBins; ++b)
        regularBins[b] = node.binToPartition[b] == p;
    const bool missing = node.binToPartition.back() == p;

    std::vector<std::string> parts;
    const UnivariateThresholds* univariate = d->univariateThresholds();
    const auto* categorical = d->categoricalClassification();
    const std::string name =
        node.routingFeatures.empty() ? "?" : format.feature(node.routingFeatures.front());
    // Needs one threshold per regular bin, since intervalConditions reads thresholds.at(last) for
    // the last bin too. When the counts differ, the wording falls back to categories or plain bin
    // numbers instead of throwing.
    if (univariate != nullptr && univariate->getThresholds().size() + 1 == numBins)
        parts = intervalConditions(univariate->getThresholds(), regularBins, name, format);
    else if (categorical != nullptr)
        parts = categoryConditions(*categorical, regularBins, format);
    else
        for (size_t b = 0; b < regularBins.size(); ++b)
            if (regularBins[b])
                parts.push_back("bin " + std::to_string(b));
    // Added last, so a partition reached by both regular and missing bins reads like "x <= 2.0 or
    // x is missing".
    if (missing)
        parts.push_back(categorical != nullptr ? "no indicator set" : name + " is missing");
    return joinOr(parts);
}

} // namespace

std::string fixed(double value, int decimals)
{
    std::ostringstream text;
    // The manipulator needs its std:: prefix, because plain fixed would name this function here.
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

std::string treeText(const OrvexTreeModel& model, const std::vector<std::string>& featureNames,
                     int decimals, const LeafText& leafText)
{
    const Formatter format{featureNames, decimals};
    struct Line
    {
        std::uint64_t node;
        size_t depth;
        std::string condition;
    };
    // An explicit stack, because a hand-built tree may be deeper than the call stack allows.
    std::vector<Line> stack{{model.root, 0, ""}};
    std::string text;
    while (!stack.empty())
    {
        // Copied, not referenced, because pop_back destroys the element and the pushes below may
        // reallocate the stack.
        const Line line = stack.back();
        stack.pop_back();
        std::string indent;
        // Starts at 1 because the root prints no condition line: children of the root get no
        // indent, and a node at depth 3 gets two bars.
        for (size_t d = 1; d < line.depth; ++d)
            indent += "|   ";
        if (line.depth > 0)
            text += indent + "|--- " + line.condition + "\n";
        const OrvexNode& node = model.nodes.at(line.node);
        const std::vector<std::uint64_t>& kids = model.children.at(line.node);
        if (node.isLeaf)
        {
            // The summary sits one level below the leaf's own condition. A tree that is a single
            // leaf has no condition line, so its summary starts at the margin.
            text += indent + (line.depth > 0 ? "|   " : "") + "|--- " + leafText(line.node) + "\n";
            continue;
        }
        // Pushed from the last partition to the first, so partition 0 is popped first and its
        // whole subtree is printed before partition 1. The condition is built here, while the
        // parent's routing is at hand.
        for (size_t p = kids.size(); p-- > 0;)
            stack.push_back({kids[p], line.depth + 1, condition(node, p, format)});
    }
    return text;
}

} // namespace orvex

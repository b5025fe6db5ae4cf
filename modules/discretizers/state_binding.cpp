// Reading and writing the plain-data form of the Discretizers classes; see state_binding.hpp.
#include "modules/discretizers/state_binding.hpp"

#include <stdexcept>

using discretize::CategoricalNode;

namespace discretizers_binding
{

// Converts the parts of a discretizer's state that are neither plain numbers nor lists of them:
// bools, strings and the decision chain. chainList and chainArg mirror each other over the same
// five keys, so a key added to one must be added to the other and to the text of kToDictDoc. The
// readers check entries one at a time and name the refused one in the error; chainArg does not
// look at how the nodes link to one another.
const char* const kToDictDoc =
    "The discretizer's whole state as plain Python objects: format_version (1), criterion, "
    "numLeaves, trained and, once trained, what maps a sample to its bin (univariate: "
    "featureIndex and thresholds, the ascending upper bounds of the regular bins, the last inf; "
    "categorical: featureIndices and chain, the decision chain as one dict per node with isLeaf, "
    "leafIndex, splitFeature, nextNode and onLeaf) and the per-bin outputs binPredictions, "
    "leafNodeWeights, leafSampleCounts, leafStats and inSampleDiscretizations. from_dict turns "
    "it back into an equal discretizer.";

const char* const kFromDictDoc =
    "A new discretizer equal to the one whose to_dict gave `state`: it transforms samples and "
    "reports its bins exactly alike, and Train starts it afresh as it would the original. Raises "
    "ValueError or TypeError, naming the entry, when the state is not one to_dict can give: a "
    "format_version other than 1, a missing or mistyped entry, per-bin lists of different "
    "lengths, thresholds out of order or a chain that does not end in a regular bin.";

bool boolArg(const py::handle& value, const std::string& name)
{
    // Accepts only the objects True and False, so 1, 0 or a NumPy bool is refused rather than read
    // by its truth value.
    if (!PyBool_Check(value.ptr()))
        throw py::type_error(kFromDict + ": " + name + " must be True or False (got " +
                             shortRepr(value) + ")");
    return value.ptr() == Py_True;
}

std::string stringArg(const py::handle& value, const std::string& name)
{
    // Must precede the conversion below, since py::str applies Python's str() to an object of
    // another type and would turn the number 5 into "5".
    if (!py::isinstance<py::str>(value))
        throw py::type_error(kFromDict + ": " + name + " must be a str (got " + shortRepr(value) +
                             ")");
    return py::str(value);
}

py::list chainList(const std::vector<CategoricalNode>& chain)
{
    py::list out;
    // Leaves write splitFeature too, though they do not use it, so that chainArg can require the
    // same keys of every node.
    for (const CategoricalNode& node : chain)
    {
        py::dict entry;
        entry["isLeaf"] = node.isLeaf;
        entry["leafIndex"] = node.leafIndex;
        entry["splitFeature"] = node.splitFeature;
        entry["nextNode"] = node.nextNode;
        entry["onLeaf"] = node.onLeaf;
        out.append(entry);
    }
    return out;
}

std::vector<CategoricalNode> chainArg(const py::handle& chain)
{
    return listArg<CategoricalNode>(chain, "chain", [](const py::handle& entry,
                                                       const std::string& name) {
        const py::dict fields = state_dict::dictArg(entry, name);
        // Both captures are references, which is enough because the helper is used only while this
        // entry is being read.
        const auto field = [&fields, &name](const char* key) {
            return requiredEntry(fields, key, name);
        };
        CategoricalNode node;
        node.isLeaf = boolArg(field("isLeaf"), name + "['isLeaf']");
        node.leafIndex = scalarArg<size_t>(field("leafIndex"), name + "['leafIndex']");
        node.splitFeature =
            scalarArg<arma::uword>(field("splitFeature"), name + "['splitFeature']");
        node.nextNode = scalarArg<size_t>(field("nextNode"), name + "['nextNode']");
        node.onLeaf = scalarArg<size_t>(field("onLeaf"), name + "['onLeaf']");
        return node;
    });
}

} // namespace discretizers_binding

// Criterion strings at the Python boundary: every binding trims and lower-cases the user's string
// the same way, then looks it up in its own table of accepted names; outputs name a criterion alike.
#pragma once

#include "core/split/criterion.hpp"

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace criterion_names
{

/// Removes surrounding ASCII white space and lower-cases ASCII letters; other bytes are unchanged.
inline std::string normalizeCriterion(const std::string& criterion)
{
    const char* whiteSpace = " \t\n\v\f\r";
    const size_t first = criterion.find_first_not_of(whiteSpace);
    if (first == std::string::npos)
        return "";
    const size_t last = criterion.find_last_not_of(whiteSpace);
    std::string normalized = criterion.substr(first, last - first + 1);
    for (char& c : normalized)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return normalized;
}

/// One accepted criterion string and the choice it selects.
struct CriterionName
{
    const char* name;
    size_t choice;
};

/// The choice of the normalised criterion in the table; std::invalid_argument naming the accepted
/// strings (`expected`) and the normalised input otherwise.
inline size_t chooseCriterion(const std::string& criterion,
                              std::initializer_list<CriterionName> table,
                              const std::string& expected)
{
    const std::string normalized = normalizeCriterion(criterion);
    for (const CriterionName& entry : table)
        if (normalized == entry.name)
            return entry.choice;
    throw std::invalid_argument("criterion must be " + expected + " (got '" + normalized + "')");
}

/// The name every constructor accepts for a Criterion value, as the outputs write it.
inline std::string criterionName(int criterion)
{
    switch (criterion)
    {
    case Gini: return "gini";
    case Entropy: return "entropy";
    case SquaredError: return "squared_error";
    case AbsoluteError: return "absolute_error";
    default: return "unknown (" + std::to_string(criterion) + ")";
    }
}

} // namespace criterion_names

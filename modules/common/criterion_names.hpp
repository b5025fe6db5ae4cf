// Criterion strings at the Python boundary: every binding trims and lower-cases the user's string
// the same way and looks it up among the names and aliases of the criterion table.
#pragma once

#include "core/common/criterion.hpp"

#include <cstdint>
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

/// Whether the normalised string names the criterion of these traits: its own name or its alias.
inline bool isNameOf(const std::string& normalized, const criteria::CriterionTraits& traits)
{
    return normalized == traits.name || (traits.alias != nullptr && normalized == traits.alias);
}

/// The criterion of the normalised string among those of the kind; std::invalid_argument naming
/// the accepted strings (`expected`, as the module words them) and the normalised input otherwise.
inline criteria::Criterion chooseCriterion(const std::string& criterion,
                                           criteria::CriterionKind kind,
                                           const std::string& expected)
{
    const std::string normalized = normalizeCriterion(criterion);
    for (const criteria::CriterionTraits& traits : criteria::kCriteria)
        if (traits.kind == kind && isNameOf(normalized, traits))
            return traits.criterion;
    throw std::invalid_argument("criterion must be " + expected + " (got '" + normalized + "')");
}

/// The own name of a criterion value; "unknown (<value>)" for a value no criterion has.
inline std::string criterionName(criteria::Criterion criterion)
{
    if (const criteria::CriterionTraits* traits = criteria::traitsOf(criterion))
        return traits->name;
    return "unknown (" + std::to_string(static_cast<std::int32_t>(criterion)) + ")";
}

} // namespace criterion_names

// Criterion strings at the Python boundary: the one table of accepted names and aliases, read by
// every binding after it trims and lower-cases the user's string the same way.
#pragma once

#include "core/split/criterion.hpp"

#include <cstdint>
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

/// One accepted criterion string and the criterion it selects.
struct CriterionName
{
    const char* name;
    split::Criterion criterion;
};

/// Every criterion string the modules accept; the first name of a criterion is its own name.
inline constexpr CriterionName kCriterionNames[] = {
    {"gini", split::Criterion::Gini},
    {"entropy", split::Criterion::Entropy},
    {"log_loss", split::Criterion::Entropy},
    {"squared_error", split::Criterion::SquaredError},
    {"mse", split::Criterion::SquaredError},
    {"absolute_error", split::Criterion::AbsoluteError},
    {"mae", split::Criterion::AbsoluteError},
};

/// The criterion of the normalised string among those of the kind; std::invalid_argument naming
/// the accepted strings (`expected`, as the module words them) and the normalised input otherwise.
inline split::Criterion chooseCriterion(const std::string& criterion, split::CriterionKind kind,
                                        const std::string& expected)
{
    const std::string normalized = normalizeCriterion(criterion);
    for (const CriterionName& entry : kCriterionNames)
        if (normalized == entry.name && kindOf(entry.criterion) == kind)
            return entry.criterion;
    throw std::invalid_argument("criterion must be " + expected + " (got '" + normalized + "')");
}

/// The own name of a criterion value; "unknown (<value>)" for a value no criterion has.
inline std::string criterionName(split::Criterion criterion)
{
    for (const CriterionName& entry : kCriterionNames)
        if (entry.criterion == criterion)
            return entry.name;
    return "unknown (" + std::to_string(static_cast<std::int32_t>(criterion)) + ")";
}

} // namespace criterion_names

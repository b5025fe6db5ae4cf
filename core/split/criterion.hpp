// The split criteria known to every splitter, discretizer and tree model.
// Interfaces carry a criterion as a plain 32-bit integer, so each consumer rejects the values it
// does not support; the value 3 is unused.
#pragma once

#include <cstdint>

enum Criterion : std::int32_t
{
    Entropy = 0,
    Gini = 1,
    SquaredError = 2,
    AbsoluteError = 4
};

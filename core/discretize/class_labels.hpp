// Validation of class labels before training: statistics vectors are indexed by label, so a label
// at or above the class count would write outside them.
#pragma once

#include <armadillo>
#include <stdexcept>
#include <string>

namespace discretize
{

/// Throws std::invalid_argument naming the caller unless numClasses > 0 and every label is below it.
/// The caller's name is a C string, so that a check that passes (every routing candidate of a
/// refinement makes one) builds no string.
inline void checkClassLabels(const arma::Row<arma::uword>& y, size_t numClasses,
                             const char* caller)
{
    if (numClasses == 0)
        throw std::invalid_argument(std::string(caller) +
                                    ": numClasses must be at least 1 (got 0)");
    for (arma::uword i = 0; i < y.n_elem; ++i)
        if (y(i) >= numClasses)
            throw std::invalid_argument(std::string(caller) + ": label " +
                                        std::to_string(y(i)) + " of sample " + std::to_string(i) +
                                        " is not below numClasses (" +
                                        std::to_string(numClasses) + ")");
}

} // namespace discretize

// The names users give trends and divergences (optbinning's), shared by the binding that parses
// them and the messages that quote them.
#pragma once

#include "core/binning/merge_problem.hpp"

#include <optional>
#include <string>

namespace binning
{

/// "none", "ascending", "descending", "concave", "convex", "peak", "valley", "auto",
/// "auto_asc_desc".
const char* trendName(Trend trend);
std::optional<Trend> trendFromName(const std::string& name);

/// The divergence called "iv", "js", "hellinger" or "triangular".
std::optional<Divergence> divergenceFromName(const std::string& name);

} // namespace binning

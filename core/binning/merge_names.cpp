// Names of trends and divergences; see merge_names.hpp.
#include "core/binning/merge_names.hpp"

#include <array>
#include <utility>

namespace binning
{
namespace
{

// The count is written out, so a new trend needs both an entry and a larger count. A count above
// the entries would leave pairs with null names, which valueIn must not compare.
const std::array<std::pair<Trend, const char*>, 9> kTrendNames{{
    {Trend::None, "none"},
    {Trend::Ascending, "ascending"},
    {Trend::Descending, "descending"},
    {Trend::Concave, "concave"},
    {Trend::Convex, "convex"},
    {Trend::Peak, "peak"},
    {Trend::Valley, "valley"},
    {Trend::Auto, "auto"},
    {Trend::AutoAscDesc, "auto_asc_desc"},
}};

const std::array<std::pair<Divergence, const char*>, 4> kDivergenceNames{{
    {Divergence::InformationValue, "iv"},
    {Divergence::JensenShannon, "js"},
    {Divergence::Hellinger, "hellinger"},
    {Divergence::Triangular, "triangular"},
}};

template <typename Value, typename Table>
const char* nameIn(const Table& table, Value value)
{
    for (const auto& [entry, name] : table)
        if (entry == value)
            return name;
    // No table holds this word, so it does not parse back through valueIn.
    return "unknown";
}

// Value appears only in the return type, so callers must name it. Because wanted is a std::string,
// the comparison is by characters, exact and case-sensitive: "IV" does not match "iv".
template <typename Value, typename Table>
std::optional<Value> valueIn(const Table& table, const std::string& wanted)
{
    for (const auto& [entry, name] : table)
        if (wanted == name)
            return entry;
    return std::nullopt;
}

} // namespace

const char* trendName(Trend trend) { return nameIn(kTrendNames, trend); }

std::optional<Trend> trendFromName(const std::string& name)
{
    return valueIn<Trend>(kTrendNames, name);
}

std::optional<Divergence> divergenceFromName(const std::string& name)
{
    return valueIn<Divergence>(kDivergenceNames, name);
}

} // namespace binning

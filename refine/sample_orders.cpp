// Sorting and narrowing the per-feature sample orders; see sample_orders.hpp.
#include "refine/sample_orders.hpp"

#include "core/discretize/univariate_discretizer.hpp"

#include <cmath>
#include <numeric>
#include <stdexcept>

namespace rebranch
{

namespace
{

/// The orders of the samples of `members`, a subset of the samples `source` was sorted from.
SampleOrders filterOrders(const SampleOrders& source, const SampleBits& members, size_t count)
{
    // Starts with one empty order per feature. The count reserved below is an upper bound, since
    // samples with a non-finite value are already missing from the source order.
    SampleOrders orders(source.size());
    for (size_t f = 0; f < source.size(); ++f)
    {
        orders[f].reserve(count);
        for (const size_t s : source[f])
            if (members.contains(s))
                orders[f].push_back(s);
    }
    return orders;
}

} // namespace

SampleOrders sortByEveryFeature(const arma::Mat<float>& X,
                                const std::vector<std::uint64_t>& samples)
{
    // The two buffers below run in parallel and are refilled for each feature. Samples with NaN or
    // an infinity are left out, so an order can be shorter than the sample list.
    SampleOrders orders(X.n_rows);
    std::vector<float> finiteValues;
    std::vector<size_t> finiteSamples;
    for (arma::uword f = 0; f < X.n_rows; ++f)
    {
        finiteValues.clear();
        finiteSamples.clear();
        for (const std::uint64_t s : samples)
        {
            const float value = X(f, s);
            if (!std::isfinite(static_cast<double>(value)))
                continue;
            finiteValues.push_back(value);
            finiteSamples.push_back(s);
        }
        orders[f] = sample_order::sortedSamples(finiteValues, finiteSamples);
    }
    return orders;
}

PathSampleOrders::PathSampleOrders(const arma::Mat<float>& X) : X(X), members(X.n_cols)
{
    std::vector<std::uint64_t> all(X.n_cols);
    std::iota(all.begin(), all.end(), std::uint64_t{0});
    // The root level owns its orders and leave() refuses to pop it, so ownerLevels is never empty
    // and its back() is valid.
    levels.push_back(Level{true, sortByEveryFeature(X, all), all.size()});
    ownerLevels.push_back(0);
}

void PathSampleOrders::enter(const std::vector<std::uint64_t>& samples)
{
    // This reference points into levels, so it must not be used after the push_back below, which
    // may reallocate.
    const Level& owner = levels.at(ownerLevels.back());
    Level level;
    level.size = samples.size();
    // Under an owner of 800 samples, 401 samples keep no orders, 400 down to 100 are filtered from
    // the owner's, and 99 or fewer are sorted afresh (8 * 99 = 792 < 800).
    level.ownOrders = 2 * samples.size() <= owner.size;
    if (level.ownOrders && kMaxFilterRatio * samples.size() >= owner.size)
    {
        members.assign(samples);
        level.orders = filterOrders(owner.orders, members, samples.size());
    }
    else if (level.ownOrders)
        level.orders = sortByEveryFeature(X, samples);
    levels.push_back(std::move(level));
    if (levels.back().ownOrders)
        ownerLevels.push_back(levels.size() - 1);
}

void PathSampleOrders::leave()
{
    if (levels.size() <= 1)
        throw std::logic_error("PathSampleOrders::leave: already at the root");
    // The flag is read from the last level, so this must come before that level is popped.
    if (levels.back().ownOrders)
        ownerLevels.pop_back();
    levels.pop_back();
}

// The reference points into levels: a later enter() or leave() can invalidate it.
const SampleOrders& PathSampleOrders::nearest() const { return levels.at(ownerLevels.back()).orders; }

size_t PathSampleOrders::nearestSize() const { return levels.at(ownerLevels.back()).size; }

} // namespace rebranch

// When statistics added up in another order than a sample list's still give that list's bits,
// and how far they can stray when they do not. The chain search takes the off side of a
// candidate as the node's sums minus the category's; these two facts decide whether that
// difference may stand for the off list's own sums.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace split
{

/// Tells whether a stream of doubles adds up to the same value in every order and over every
/// subset: when all terms are multiples of one power of two 2^q and their magnitudes add up to
/// below 2^(52+q), every partial sum is a multiple of 2^q below 2^(53+q), which a double holds
/// exactly, so no addition (and no difference of two such sums) is ever rounded. Unit or
/// whole-number weights and class weights pass; most real-valued targets do not.
class OrderFreeSum
{
  public:
    void add(double term)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &term, sizeof bits);
        const int biased = static_cast<int>((bits >> 52) & 0x7ff);
        std::uint64_t significand = bits & ((std::uint64_t(1) << 52) - 1);
        if (biased == 0x7ff)
        {
            finite = false;
            return;
        }
        if (biased == 0 && significand == 0)
            return;
        // The value is significand * 2^(exponent - 52), with the implicit bit of a normal number.
        if (biased != 0)
            significand |= std::uint64_t(1) << 52;
        const int exponent = (biased == 0 ? 1 : biased) - 1023;
        lowestBit = std::min(lowestBit, exponent - 52 + __builtin_ctzll(significand));
        magnitude += std::fabs(term);
    }

    bool holds() const
    {
        return finite && (magnitude == 0.0 || magnitude < std::ldexp(1.0, 52 + lowestBit));
    }

  private:
    bool finite = true;
    int lowestBit = 1 << 20;
    double magnitude = 0.0;
};

/// A bound on how far a gain computed from the sums of a node minus a category's may lie from
/// the gain of the off list's own sums, relative to the gain's scale. Each of the three sums
/// (node, category, off list) added in order over at most n terms errs by at most
/// n * 2^-53 times the sum of the magnitudes; the gain adds a dozen such errors and the rounding
/// of its own formula. The factor 16 is a margin over that count: a pair of estimates closer
/// than this is settled from the sample lists, which costs time only.
inline double orderingTolerance(size_t n)
{
    return 16.0 * (12.0 * static_cast<double>(n) + 128.0) * std::ldexp(1.0, -53);
}

/// The least estimated off-side weight whose ratios (class shares, the mean) stay within the
/// tolerance: below it the difference W - Won has lost too many digits to be trusted.
inline double leastTrustedWeight(size_t n, double nodeWeight)
{
    return nodeWeight * 4096.0 * (static_cast<double>(n) + 64.0) * std::ldexp(1.0, -52);
}

} // namespace split

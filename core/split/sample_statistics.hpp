// The statistics the criteria add up over a list of samples: total weight, class totals and the
// squared-error pair. Splitters, tree growth and the leaf refit all use these, so each statistic
// is summed one way: in the order of the list, widened to double first, since order settles ties.
#pragma once

#include <armadillo>
#include <cstddef>
#include <vector>

namespace split
{

/// The positions 0 .. n-1 as an index list that allocates nothing.
class AllPositions
{
  public:
    class Iterator
    {
      public:
        explicit Iterator(size_t i) : i(i) {}
        size_t operator*() const { return i; }
        Iterator& operator++()
        {
            ++i;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return i != other.i; }

      private:
        size_t i;
    };

    explicit AllPositions(size_t n) : n(n) {}
    Iterator begin() const { return Iterator(0); }
    Iterator end() const { return Iterator(n); }

  private:
    size_t n;
};

/// Sum of the listed samples' weights.
template <typename Indices>
double totalWeight(const arma::Row<float>& weights, const Indices& samples)
{
    double total = 0.0;
    for (const auto i : samples)
        total += static_cast<double>(weights(i));
    return total;
}

/// Per class, the weight of the listed samples with that label; labels must be below numClasses.
template <typename Indices>
std::vector<double> classTotals(const arma::Row<arma::uword>& labels,
                                const arma::Row<float>& weights, const Indices& samples,
                                size_t numClasses)
{
    std::vector<double> totals(numClasses, 0.0);
    for (const auto i : samples)
        totals.at(labels(i)) += static_cast<double>(weights(i));
    return totals;
}

/// {sum w*y, sum (w*y)*y} of the listed samples: the statistics of the squared-error criterion.
template <typename Indices>
std::vector<double> squaredErrorSums(const arma::Row<float>& targets,
                                     const arma::Row<float>& weights, const Indices& samples)
{
    double weightedSum = 0.0;
    double weightedSquares = 0.0;
    for (const auto i : samples)
    {
        const double y = static_cast<double>(targets(i));
        const double wy = static_cast<double>(weights(i)) * y;
        weightedSum += wy;
        weightedSquares += wy * y;
    }
    return {weightedSum, weightedSquares};
}

} // namespace split

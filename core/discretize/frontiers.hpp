// Containers of the candidates waiting to be split during growth: a stack for depth-first growth
// without a leaf limit, a max-heap on gain for best-first growth under a leaf limit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <vector>

namespace frontiers
{

/// Waiting candidates of one growth; C needs a double field `gain` for the heap.
template <typename C>
class IFrontier
{
  public:
    virtual ~IFrontier() = default;
    /// The candidate expanded next.
    virtual C& top() = 0;
    virtual void pop() = 0;
    virtual void push(const C& candidate) = 0;
    virtual size_t size() const = 0;
    bool empty() const { return size() == 0; }
};

/// Last in, first out.
template <typename C>
class Stack : public IFrontier<C>
{
  public:
    C& top() override { return items.back(); }
    void pop() override { items.pop_back(); }
    void push(const C& candidate) override { items.push_back(candidate); }
    size_t size() const override { return items.size(); }

  private:
    std::deque<C> items;
};

/// True when gain a orders strictly before gain b in the total order of IEEE doubles: -0 and +0
/// are equivalent, and a NaN ranks above +infinity or below -infinity by its sign bit. This keeps
/// the heap a valid strict weak ordering even when a gain is NaN.
inline bool gainOrdersBefore(double a, double b)
{
    const auto nanRank = [](double x) { return std::isnan(x) ? (std::signbit(x) ? -1 : 1) : 0; };
    const int rankA = nanRank(a);
    const int rankB = nanRank(b);
    if (rankA != rankB)
        return rankA < rankB;
    return rankA == 0 && a < b;
}

/// Binary max-heap on gain. Equal gains are resolved exactly as the standard push-heap and
/// pop-heap algorithms resolve them, so the expansion order is reproducible.
template <typename C>
class Heap : public IFrontier<C>
{
  public:
    C& top() override { return items.front(); }
    void pop() override
    {
        std::pop_heap(items.begin(), items.end(), sinksBelow);
        items.pop_back();
    }
    void push(const C& candidate) override
    {
        items.push_back(candidate);
        std::push_heap(items.begin(), items.end(), sinksBelow);
    }
    size_t size() const override { return items.size(); }

  private:
    static bool sinksBelow(const C& a, const C& b) { return gainOrdersBefore(a.gain, b.gain); }

    std::vector<C> items;
};

} // namespace frontiers

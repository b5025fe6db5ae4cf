// Argument checks of the OrvexTrees methods; see arguments.hpp.
#include "modules/orvextrees/arguments.hpp"

#include "core/common/criterion.hpp"
#include "modules/common/sample_arguments.hpp"

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace orvex::bindings
{
namespace
{

/// The messages of a 1-D per-sample argument, prefixed by the operation.
arguments::ArrayMessages vectorMessages(const std::string& name, const std::string& operation)
{
    // The lambdas below copy this string because they are returned and outlive the function. With
    // operation "Train" and name "y", a wrong length reads "Train: y has 3 entries but X has 5
    // samples".
    const std::string prefix = operation + ": " + name;
    return {prefix + " cannot be converted to a numeric array",
            [prefix](py::ssize_t ndim) {
                return prefix + " must be 1-D (got " + std::to_string(ndim) + " dimensions)";
            },
            [prefix](size_t length, size_t nSamples) {
                return prefix + " has " + std::to_string(length) + " entries but X has " +
                       std::to_string(nSamples) + " samples";
            }};
}

/// Any object NumPy can turn into a 1-D array of T with nSamples entries.
template <typename T>
arrayconv::ForcedArray<T> sampleVectorArg(const py::object& object, const char* name,
                                          size_t nSamples, const std::string& operation)
{
    const arguments::ArrayMessages messages = vectorMessages(name, operation);
    const auto array = arguments::numericArray<T>(object, messages);
    // Has to run before shape(0) is read: a scalar converts to an array without dimensions, which
    // has no first length to ask for.
    arguments::requireDimensions(array, 1, messages);
    arguments::requireLength(static_cast<size_t>(array.shape(0)), nSamples, messages);
    return array;
}

std::string typeName(const py::handle& value)
{
    return py::str(value.get_type().attr("__name__"));
}

/// A Python or NumPy integer (not a bool) of at least `minimum`; `expected` states the rule.
std::uint64_t integerValue(const py::object& value, std::uint64_t minimum,
                           const std::string& expected)
{
    // PyIndex_Check admits whatever has __index__, NumPy integers included, and refuses floats,
    // even 3.0. A bool is an int subclass and would pass, so it is excluded separately.
    if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
        throw py::type_error(expected + " (got " + typeName(value) + ")");
    // PyNumber_Index returns a new reference, which steal takes over, or null with a Python error
    // set, which is rethrown below.
    const auto integer = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!integer)
        throw py::error_already_set();
    // Both bounds are compared as Python integers, which have no size limit, so -1 or 2^64 gets a
    // message stating the rule instead of failing in the cast at the end.
    if (integer < py::int_(minimum))
        throw std::invalid_argument(expected + " (got " + py::repr(integer).cast<std::string>() + ")");
    if (integer > py::int_(std::numeric_limits<std::uint64_t>::max()))
        throw std::invalid_argument(expected + " and fit in 64 bits (got " +
                                    py::repr(integer).cast<std::string>() + ")");
    return integer.cast<std::uint64_t>();
}

std::string describe(double value)
{
    // A stream prints six significant digits and switches to exponents, so 1e-09 stays readable
    // where std::to_string would give 0.000000.
    std::ostringstream text;
    text << value;
    return text.str();
}

} // namespace

FeatureMatrix featureMatrixArg(const py::object& X, const std::string& operation)
{
    // The length message stays empty because the number of samples is taken from X itself, so
    // there is nothing to compare it with. Capturing operation by reference suffices here, as the
    // messages do not leave this function.
    const arguments::ArrayMessages messages{
        operation + ": X cannot be converted to a float32 array",
        [&operation](py::ssize_t ndim) {
            return operation + ": X must be 2-D with shape (n_samples, n_features) (got " +
                   std::to_string(ndim) + " dimensions)";
        },
        {}};
    arrayconv::CArray<float> array = arguments::numericArray<float, arrayconv::CArray<float>>(X, messages);
    arguments::requireDimensions(array, 2, messages);
    // The array travels with the view made from it, so its memory lasts as long as the view may
    // need it.
    return FeatureMatrix{array, arrayconv::featureMatrixView(array)};
}

arma::Row<float> sampleWeightsArg(const py::object& sample_weight, size_t nSamples,
                                  const std::string& operation)
{
    arma::Row<float> weights = arguments::sampleWeights(
        sample_weight, nSamples, vectorMessages("sample_weight", operation));
    // NaN compares false with 0, so the sign test alone would let it through. Zero weights are
    // accepted, even if all of them are zero.
    for (arma::uword i = 0; i < weights.n_elem; ++i)
        if (!std::isfinite(static_cast<double>(weights(i))) || weights(i) < 0)
            throw std::invalid_argument(operation + ": sample_weight[" + std::to_string(i) +
                                        "] = " + describe(weights(i)) +
                                        " is not a finite non-negative number");
    return weights;
}

arma::Row<arma::uword> labelsArg(const py::object& y, size_t nSamples,
                                 const std::string& operation)
{
    const auto array = sampleVectorArg<double>(y, "y", nSamples, operation);
    const auto in = array.unchecked<1>();
    arma::Row<arma::uword> labels(nSamples);
    for (py::ssize_t i = 0; i < in.shape(0); ++i)
    {
        // The first test is written as a negation so that NaN fails it. Infinity equals its own
        // floor and is caught by the upper bound instead. Thus 2.0 becomes label 2, while 1.5, -1,
        // NaN and infinity are refused.
        const double v = in(i);
        // 2^63 keeps the conversion to a 64-bit label exact and defined.
        if (!(v >= 0) || v != std::floor(v) || v >= 9223372036854775808.0)
            throw std::invalid_argument(operation + ": y[" + std::to_string(i) + "] = " +
                                        describe(v) +
                                        " is not a class label (a non-negative integer)");
        labels(i) = static_cast<arma::uword>(v);
    }
    return labels;
}

arma::Row<float> targetsArg(const py::object& y, size_t nSamples, const std::string& operation)
{
    const auto array = sampleVectorArg<float>(y, "y", nSamples, operation);
    arma::Row<float> targets = arrayconv::toVector<arma::Row<float>>(array);
    // Looks at the stored float values, so a number that became infinite by exceeding float's
    // range is refused too.
    for (arma::uword i = 0; i < targets.n_elem; ++i)
        if (!std::isfinite(static_cast<double>(targets(i))))
            throw std::invalid_argument(operation + ": y[" + std::to_string(i) + "] = " +
                                        describe(targets(i)) + " is not finite");
    return targets;
}

// Returns 0 for None where None is allowed. With a minimum of 1, a result of 0 can therefore only
// mean None; with a minimum of 0 the caller cannot tell the two apart.
std::uint64_t countArg(const py::object& value, const char* name, std::uint64_t minimum,
                       bool noneAllowed)
{
    const std::string expected = std::string(name) + " must be " +
                                 (noneAllowed ? "None or " : "") + "an integer >= " +
                                 std::to_string(minimum);
    // Where None is not allowed it goes on to integerValue, which refuses it with a TypeError
    // because it has no __index__.
    if (value.is_none() && noneAllowed)
        return 0;
    return integerValue(value, minimum, expected);
}

std::uint64_t threadCountArg(const py::object& n_threads, const std::string& operation)
{
    const std::string expected = operation + ": n_threads must be a positive integer";
    // One error type for every refused count, as for the estimators' n_jobs.
    if (PyBool_Check(n_threads.ptr()) || !PyIndex_Check(n_threads.ptr()))
        throw std::invalid_argument(expected + " (got " + typeName(n_threads) + ")");
    // The types integerValue would answer with a TypeError are already gone, so 0, negative and
    // oversized counts end in the same ValueError as a float or a bool.
    return integerValue(n_threads, 1, expected);
}

double nonNegativeArg(double value, const char* name)
{
    // NaN passes the comparison with 0, so the finiteness test is what refuses it.
    if (!std::isfinite(value) || value < 0)
        throw std::invalid_argument(std::string(name) + " must be a finite number >= 0 (got " +
                                    describe(value) + ")");
    return value;
}

std::vector<std::uint64_t> indexListArg(const py::object& values, const char* name)
{
    // A str is iterable too and would otherwise be read character by character, with the error
    // blaming an entry. Other iterables pass, such as a range or a generator, and an empty one
    // gives an empty vector.
    if (!py::isinstance<py::iterable>(values) || py::isinstance<py::str>(values))
        throw py::type_error(std::string(name) + " must be a sequence of integers (got " +
                             typeName(values) + ")");
    std::vector<std::uint64_t> indices;
    // The loop yields bare handles, so borrow takes a reference of its own for the object
    // integerValue expects. Order and duplicates are kept.
    for (const py::handle item : values)
        indices.push_back(integerValue(py::reinterpret_borrow<py::object>(item), 0,
                                       std::string("every entry of ") + name +
                                           " must be an integer >= 0"));
    return indices;
}

std::vector<double> numberListArg(const py::object& values, const char* name, bool nonNegative)
{
    return perEntryArg<double>(values, name, [nonNegative](const py::object& entry,
                                                           const std::string& entryName) {
        // Tested before the cast so that the error names the entry and its type; a bool is refused
        // because it would be read as 1 or 0.
        if (!PyNumber_Check(entry.ptr()) || PyBool_Check(entry.ptr()))
            throw py::type_error(entryName + " must be a number (got " + typeName(entry) + ")");
        const double v = entry.cast<double>();
        if (!std::isfinite(v) || (nonNegative && v < 0))
            throw std::invalid_argument(entryName + " = " + describe(v) + " must be finite" +
                                        (nonNegative ? " and >= 0" : ""));
        return v;
    });
}

// Accepts an empty list or exactly the two weighted sums. Samples with y = 3, w = 2 and y = 5, w =
// 1 give [11, 43]. The message spells these sums out, so it must change together with
// kMeanStatistics.
void checkNodeStatisticsSize(size_t size, const std::string& entry)
{
    if (size != 0 && size != criteria::kMeanStatistics)
        throw std::invalid_argument(entry + " must be [] or [sum w*y, sum w*y^2] (got " +
                                    std::to_string(size) + " numbers)");
}

} // namespace orvex::bindings

// Small helpers shared by the C++ unit tests: special float values, one-feature matrices, and
// the message of whatever a call throws, so that tests can assert exact error texts.
#pragma once

#include <armadillo>

#include <exception>
#include <limits>
#include <string>
#include <vector>

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

/// The what() of the std::exception that f throws, or "no exception".
template <typename F>
std::string messageOf(F&& f)
{
    try
    {
        f();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "no exception";
}

/// A one-feature matrix (1 x n, features x samples) holding the values as its samples.
inline arma::Mat<float> column(const std::vector<float>& values)
{
    return arma::Mat<float>(arma::Row<float>(values));
}

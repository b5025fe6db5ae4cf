// The routing discretizer factory: which discretizer each (criterion, input kind) gives, and the
// three refusals in their order.
#include "core/discretize/routing_discretizer_factory.hpp"

#include "core/common/criterion.hpp"
#include "core/discretize/categorical_discretizer.hpp"
#include "core/discretize/univariate_classification_discretizer.hpp"
#include "core/discretize/univariate_regression_discretizer.hpp"

#include <gtest/gtest.h>

#include <string>

using criteria::Criterion;
using discretize::CategoricalClassificationDiscretizer;
using discretize::CategoricalRegressionDiscretizer;
using discretize::DiscretizerInputKind;
using discretize::UnivariateClassificationDiscretizer;
using discretize::UnivariateRegressionDiscretizer;
using discretize::makeClassificationDiscretizer;
using discretize::makeRegressionDiscretizer;
using split::AbsoluteErrorSplitter;
using split::EntropySplitter;
using split::GiniSplitter;
using split::SquaredErrorSplitter;

namespace
{

// Takes the kind as an int so that a test can pass a number that names no enumerator. A call that
// throws nothing gives a fixed text instead, so a lost refusal shows up as a mismatch in the
// caller's comparison. An exception of another type is not caught here and fails the test.
std::string factoryError(Criterion criterion, int kind)
{
    try
    {
        // The discretizer is discarded, since only the refusal matters here.
        makeClassificationDiscretizer(criterion, static_cast<DiscretizerInputKind>(kind));
    }
    catch (const std::invalid_argument& e)
    {
        return e.what();
    }
    return "no invalid_argument";
}

} // namespace

TEST(RoutingDiscretizerFactory, NumericKindGivesTheUnivariateDiscretizerOfTheCriterion)
{
    const auto gini = makeClassificationDiscretizer(Criterion::Gini, DiscretizerInputKind::Numeric);
    const auto entropy =
        makeClassificationDiscretizer(Criterion::Entropy, DiscretizerInputKind::Numeric);
    // A dynamic_cast to the wrong type gives a null pointer, so this check pins the splitter as
    // well as the discretizer template: a Gini discretizer in place of the entropy one would fail.
    EXPECT_NE(dynamic_cast<UnivariateClassificationDiscretizer<GiniSplitter>*>(gini.get()),
              nullptr);
    EXPECT_NE(dynamic_cast<UnivariateClassificationDiscretizer<EntropySplitter>*>(entropy.get()),
              nullptr);
    // The factory only builds the object; trained stays 0 until Train has run.
    EXPECT_EQ(gini->trained, 0);
    EXPECT_EQ(entropy->trained, 0);
}

TEST(RoutingDiscretizerFactory, CategoricalKindKeepsTheCriterion)
{
    const auto d =
        makeClassificationDiscretizer(Criterion::Entropy, DiscretizerInputKind::Categorical);
    const auto* categorical = dynamic_cast<CategoricalClassificationDiscretizer*>(d.get());
    // This must be a fatal assertion, because the lines after it dereference the pointer.
    ASSERT_NE(categorical, nullptr);
    EXPECT_EQ(categorical->criterion, Criterion::Entropy);
    EXPECT_EQ(categorical->trained, 0);
}

TEST(RoutingDiscretizerFactory, RefusalsComeInTheirOrder)
{
    // The kind is decided before the criterion, and a categorical kind lets its own class judge.
    EXPECT_EQ(factoryError(Criterion::SquaredError, 0),
              "makeClassificationDiscretizer: numeric input requires Entropy or Gini");
    // Kind 2 is neither numeric (0) nor categorical (1). Gini is a valid criterion, so only the
    // kind can be at fault.
    EXPECT_EQ(factoryError(Criterion::Gini, 2),
              "makeClassificationDiscretizer: unsupported DiscretizerInputKind");
    // Kind and criterion are both unacceptable here, and the message about the kind has to win.
    EXPECT_EQ(factoryError(Criterion::SquaredError, 2),
              "makeClassificationDiscretizer: unsupported DiscretizerInputKind");
    // The text starts with the class name and not with the factory's, which shows that the refusal
    // comes from the categorical discretizer itself.
    EXPECT_EQ(factoryError(Criterion::SquaredError, 1),
              "CategoricalClassificationDiscretizer requires Gini or Entropy");
}

TEST(RoutingDiscretizerFactory, RegressionDiscretizersFollowTheSameRules)
{
    const auto squared =
        makeRegressionDiscretizer(Criterion::SquaredError, DiscretizerInputKind::Numeric);
    const auto absolute =
        makeRegressionDiscretizer(Criterion::AbsoluteError, DiscretizerInputKind::Numeric);
    // Each numeric criterion must select its own splitter type, as in the classification test.
    EXPECT_NE(dynamic_cast<UnivariateRegressionDiscretizer<SquaredErrorSplitter>*>(squared.get()),
              nullptr);
    EXPECT_NE(
        dynamic_cast<UnivariateRegressionDiscretizer<AbsoluteErrorSplitter>*>(absolute.get()),
        nullptr);
    const auto categorical =
        makeRegressionDiscretizer(Criterion::AbsoluteError, DiscretizerInputKind::Categorical);
    // The fatal check lets the next statement repeat the cast and read the criterion without a
    // null test.
    ASSERT_NE(dynamic_cast<CategoricalRegressionDiscretizer*>(categorical.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CategoricalRegressionDiscretizer*>(categorical.get())->criterion,
              Criterion::AbsoluteError);

    // The regression counterpart of factoryError. Both returns build a std::string, because a
    // lambda without a declared return type needs the same type from every return statement.
    const auto refusal = [](Criterion criterion, int kind) {
        try
        {
            makeRegressionDiscretizer(criterion, static_cast<DiscretizerInputKind>(kind));
        }
        catch (const std::invalid_argument& e)
        {
            return std::string(e.what());
        }
        return std::string("no invalid_argument");
    };
    // Gini is accepted for classification but not for regression, so each factory has to keep its
    // own list of criteria.
    EXPECT_EQ(refusal(Criterion::Gini, 0),
              "makeRegressionDiscretizer: numeric input requires SquaredError or AbsoluteError");
    EXPECT_EQ(refusal(Criterion::SquaredError, 2),
              "makeRegressionDiscretizer: unsupported DiscretizerInputKind");
    // As with classification, the categorical class judges the criterion, so its own message
    // appears for kind 1.
    EXPECT_EQ(refusal(Criterion::Gini, 1),
              "CategoricalRegressionDiscretizer requires SquaredError or AbsoluteError");
}

TEST(RoutingDiscretizerFactory, AFreshDiscretizerRefusesToMapBeforeTraining)
{
    // Both kinds have to refuse with the same text, so one loop covers the two classes.
    for (const auto kind : {DiscretizerInputKind::Numeric, DiscretizerInputKind::Categorical})
    {
        const auto d = makeClassificationDiscretizer(Criterion::Gini, kind);
        arma::Row<arma::uword> bins;
        try
        {
            // The input is well formed, one feature by two samples, which leaves the missing
            // training as the only reason to throw.
            d->transform(arma::Mat<float>(1, 2, arma::fill::zeros), bins);
            // ADD_FAILURE records the failure without leaving the test, so the other kind is still
            // tried.
            ADD_FAILURE() << "transform of an untrained discretizer did not throw";
        }
        catch (const std::runtime_error& e)
        {
            // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
            // addresses.
            EXPECT_STREQ(e.what(), "Cannot use discretizer outputs without first training it");
        }
    }
}

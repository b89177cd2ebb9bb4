// SPDX-License-Identifier: MIT
#include "waveshape/formula.h"

#include <muParser.h>
#ifdef _OPENMP
#include <omp.h>
#endif

#include <cmath>
#include <numbers>

namespace {
FormulaError ErrorFrom(const mu::Parser::exception_type& e)
{
    return {QString::fromStdString(e.GetMsg()), e.GetPos()};
}

// muparser's bulk mode shares its work among OpenMP threads where it was built with them.
// A memory of at most 16385 values is done sooner by one thread than by waking a team on a
// busy machine, and one thread leaves no others spinning in the window's process.
class OneBulkThread
{
public:
    OneBulkThread()
    {
#ifdef _OPENMP
        m_before = omp_get_max_threads();
        omp_set_num_threads(1);
#endif
    }
    ~OneBulkThread()
    {
#ifdef _OPENMP
        omp_set_num_threads(m_before);
#endif
    }
    OneBulkThread(const OneBulkThread&) = delete;
    OneBulkThread& operator=(const OneBulkThread&) = delete;

private:
    [[maybe_unused]] int m_before = 1;
};
} // namespace

FormulaOutcome EvaluateFormula(const QString& expression, AddressRange range)
{
    FormulaOutcome out;
    if (range.count <= 0) {
        out.error = FormulaError{QStringLiteral("No addresses to compute"), -1};
        return out;
    }
    const auto size = static_cast<std::size_t>(range.count);
    // Bulk mode reads each variable at the index of the value it computes.
    std::vector<double> x(size);
    std::vector<double> n(size);
    for (std::size_t k = 0; k < size; ++k) {
        x[k] = static_cast<double>(k) / range.count;
        n[k] = static_cast<double>(range.first) + static_cast<double>(k);
    }
    std::vector<double> results(size);
    try {
        mu::Parser parser;
        parser.DefineVar("x", x.data());
        parser.DefineVar("n", n.data());
        parser.DefineConst("N", range.count);
        parser.DefineConst("pi", std::numbers::pi);
        parser.SetExpr(expression.toStdString());
        // One evaluation parses the text, so that its errors come before the bulk pass.
        parser.Eval();
        if (parser.GetNumResults() != 1) {
            out.error = FormulaError{QStringLiteral("One expression only, without commas"), -1};
            return out;
        }
        const OneBulkThread oneThread;
        parser.Eval(results.data(), range.count);
    } catch (const mu::Parser::exception_type& e) {
        out.error = ErrorFrom(e);
        return out;
    }
    for (std::size_t k = 0; k < size; ++k) {
        if (std::isnan(results[k])) {
            out.error = FormulaError{QStringLiteral("The formula gives no number at n = %1")
                                         .arg(range.first + static_cast<int>(k)),
                                     -1};
            return out;
        }
    }
    out.values = std::move(results);
    return out;
}

QString FormulaNamesHelp()
{
    return QStringLiteral(
        "x: 0 <= x < 1 across the range; n: the address; N: the number of addresses; pi.\n"
        "Functions: sin cos tan asin acos atan sinh cosh tanh exp ln log log2 log10 sqrt abs\n"
        "sign rint min max sum avg; operators + - * / ^, comparisons and c ? a : b.");
}

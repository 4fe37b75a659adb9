#include "properties/helmholtz/power_set.h"

#include <algorithm>
#include <cmath>

namespace kav {

namespace {

// Whether e is a whole multiple of 1/q to the precision the data carry.
bool IsMultipleOf(long double e, int q, int& steps)
{
    const long double scaled = e * q;
    const long double nearest = std::nearbyint(scaled);
    if (std::fabs(scaled - nearest) > 1e-12L * (1 + std::fabs(scaled)))
        return false;
    steps = static_cast<int>(nearest);
    return true;
}

constexpr int kRoots[] = {1, 2, 3, 4, 6, 8, 12, 16, 24};
constexpr int kMaxWholeSpan = 128;  // beyond this a table costs more than exp and ln

} // namespace

std::size_t PowerSet::Add(long double exponent)
{
    for (std::size_t i = 0; i < exponents_.size(); ++i)
        if (exponents_[i] == exponent)
            return i;
    exponents_.push_back(exponent);
    prepared_ = false;
    return exponents_.size() - 1;
}

void PowerSet::Prepare() const
{
    // The smallest root that makes every exponent a whole number of steps.
    root_ = 1;
    for (int q : kRoots) {
        bool all = true;
        int steps = 0;
        for (long double e : exponents_)
            if (!IsMultipleOf(e, q, steps) || std::abs(steps / q) > kMaxWholeSpan) {
                all = false;
                break;
            }
        if (all) {
            root_ = q;
            break;
        }
    }
    plan_.assign(exponents_.size(), Plan{});
    minWhole_ = 0;
    maxWhole_ = 0;
    for (std::size_t i = 0; i < exponents_.size(); ++i) {
        int steps = 0;
        Plan& p = plan_[i];
        if (!IsMultipleOf(exponents_[i], root_, steps) || std::abs(steps / root_) > kMaxWholeSpan) {
            p.general = true;
            continue;
        }
        // floor division, so that the root steps lie in 0..q-1
        int whole = steps / root_;
        int rest = steps % root_;
        if (rest < 0) {
            rest += root_;
            --whole;
        }
        p.whole = whole;
        p.rootSteps = rest;
        if (whole < minWhole_)
            minWhole_ = whole;
        if (whole > maxWhole_)
            maxWhole_ = whole;
    }
    wholeTable_.assign(static_cast<std::size_t>(maxWhole_ - minWhole_ + 1), 1.0L);
    positiveWholes_.clear();
    negativeWholes_.clear();
    for (const Plan& p : plan_) {
        if (p.general)
            continue;
        std::vector<int>& list = p.whole >= 0 ? positiveWholes_ : negativeWholes_;
        const int size = p.whole >= 0 ? p.whole : -p.whole;
        if (size > 0 && std::find(list.begin(), list.end(), size) == list.end())
            list.push_back(size);
    }
    std::sort(positiveWholes_.begin(), positiveWholes_.end());
    std::sort(negativeWholes_.begin(), negativeWholes_.end());
    rootTable_.assign(static_cast<std::size_t>(root_), 1.0L);
    prepared_ = true;
}

void PowerSet::Evaluate(long double x, long double* out) const
{
    if (!prepared_)
        Prepare();
    // The whole powers used, each from the one before it times a power of
    // the gap by repeated squaring (x^0 = 1 is the table's slot -minWhole_).
    long double* whole = wholeTable_.data() - minWhole_;
    whole[0] = 1;
    auto chain = [&](const std::vector<int>& sizes, long double base, int sign) {
        long double value = 1;
        int reached = 0;
        for (int size : sizes) {
            int gap = size - reached;
            long double factor = base, step = 1;
            while (gap > 0) {
                if (gap & 1)
                    step *= factor;
                gap >>= 1;
                if (gap > 0)
                    factor *= factor;
            }
            value *= step;
            reached = size;
            whole[sign * size] = value;
        }
    };
    chain(positiveWholes_, x, 1);
    if (!negativeWholes_.empty())
        chain(negativeWholes_, 1 / x, -1);
    const bool positive = x > 0;
    if (root_ > 1 && positive) {
        long double r;
        switch (root_) {
        case 2: r = std::sqrt(x); break;
        case 4: r = std::sqrt(std::sqrt(x)); break;
        case 8: r = std::sqrt(std::sqrt(std::sqrt(x))); break;
        case 16: r = std::sqrt(std::sqrt(std::sqrt(std::sqrt(x)))); break;
        case 3: r = std::cbrt(x); break;
        case 6: r = std::cbrt(std::sqrt(x)); break;
        case 12: r = std::cbrt(std::sqrt(std::sqrt(x))); break;
        default: r = std::exp(std::log(x) / root_); break;
        }
        rootTable_[0] = 1;
        for (int k = 1; k < root_; ++k)
            rootTable_[static_cast<std::size_t>(k)] = rootTable_[static_cast<std::size_t>(k - 1)] * r;
    }
    long double lnX = 0;
    bool haveLn = false;
    for (std::size_t i = 0; i < plan_.size(); ++i) {
        const Plan& p = plan_[i];
        if (p.general) {
            if (!positive) {
                out[i] = 0;
                continue;
            }
            if (!haveLn) {
                lnX = std::log(x);
                haveLn = true;
            }
            out[i] = std::exp(exponents_[i] * lnX);
        } else if (p.rootSteps == 0) {
            out[i] = whole[p.whole];
        } else {
            out[i] = positive ? whole[p.whole] * rootTable_[static_cast<std::size_t>(p.rootSteps)] : 0;
        }
    }
}

} // namespace kav

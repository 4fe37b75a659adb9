#include "properties/helmholtz/power_set.h"

#include "properties/helmholtz/fast_math.h"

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
    if (minWhole_ > -1)
        minWhole_ = -1;
    if (maxWhole_ < 1)
        maxWhole_ = 1;
    wholeTable_.assign(static_cast<std::size_t>(maxWhole_ - minWhole_ + 1), 1.0L);
    // Each whole power used as one product of powers made before it: the
    // largest one made that fits, and the rest (made first when missing).
    products_.clear();
    needInverse_ = false;
    std::vector<bool> made(wholeTable_.size(), false);
    auto slot = [&](int power) { return static_cast<std::size_t>(power - minWhole_); };
    made[slot(0)] = made[slot(1)] = made[slot(-1)] = true;
    auto make = [&](auto& self, int power) -> void {
        if (made[slot(power)])
            return;
        const int sign = power > 0 ? 1 : -1;
        int largest = sign;
        for (int k = sign; k != power; k += sign)
            if (made[slot(k)])
                largest = k;
        self(self, power - largest);
        products_.push_back(Product{power, largest, power - largest});
        made[slot(power)] = true;
    };
    std::vector<int> wholes;
    for (const Plan& p : plan_)
        if (!p.general)
            wholes.push_back(p.whole);
    std::sort(wholes.begin(), wholes.end(), [](int a, int b) { return std::abs(a) < std::abs(b); });
    for (int w : wholes) {
        if (w < 0)
            needInverse_ = true;
        make(make, w);
    }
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
    whole[1] = x;
    if (needInverse_)
        whole[-1] = 1 / x;
    for (const Product& p : products_)
        whole[p.target] = whole[p.left] * whole[p.right];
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
        default: r = fastmath::Exp(std::log(x) / root_); break;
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
            out[i] = fastmath::Exp(exponents_[i] * lnX);
        } else if (p.rootSteps == 0) {
            out[i] = whole[p.whole];
        } else {
            out[i] = positive ? whole[p.whole] * rootTable_[static_cast<std::size_t>(p.rootSteps)] : 0;
        }
    }
}

} // namespace kav

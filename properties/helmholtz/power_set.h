// Powers x^e of one base for a fixed set of exponents, sharing the work so
// that no power costs its own exp and log: whole exponents come from one
// table of repeated products, exponents that are whole multiples of 1/q come
// from that table times a power of the q-th root (one root per base), and any
// other exponent from exp(e ln x), with ln x taken once.
//
// Values follow the program's power routines: a whole exponent multiplies (or
// divides) as CalcIntPower does, and any other exponent of a base that is not
// positive gives 0, as CalcPower does.
#pragma once

#include <cstddef>
#include <vector>

namespace kav {

class PowerSet {
public:
    // Adds an exponent (a value already added gets its old index); the index
    // of its power in the output of Evaluate.
    std::size_t Add(long double exponent);
    std::size_t Size() const { return exponents_.size(); }
    long double Exponent(std::size_t index) const { return exponents_[index]; }

    // out[index] = x^exponent for every exponent added, out holding Size() values.
    void Evaluate(long double x, long double* out) const;

private:
    struct Plan {
        int whole = 0;     // x^whole from the table of whole powers
        int rootSteps = 0; // times r^rootSteps, r = x^(1/root_)
        bool general = false;
    };
    void Prepare() const;

    std::vector<long double> exponents_;
    mutable std::vector<Plan> plan_;
    mutable bool prepared_ = false;
    mutable int root_ = 1;          // q: every non-general exponent is a multiple of 1/q
    mutable int minWhole_ = 0, maxWhole_ = 0;
    mutable std::vector<long double> wholeTable_;  // x^minWhole .. x^maxWhole, only the slots used are filled
    // The whole powers used, each one product of two made before it (slots
    // relative to x^0): x^0 = 1, x^1 = x and x^-1 = 1/x are set first.
    struct Product {
        int target, left, right;
    };
    mutable std::vector<Product> products_;
    mutable bool needInverse_ = false;
    mutable std::vector<long double> rootTable_;   // r^0 .. r^(q-1)
};

} // namespace kav

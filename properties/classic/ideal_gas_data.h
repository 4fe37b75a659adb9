// The correlations of air and the built-in ideal gases, read once from
// data/ideal_gases.tsv (compiled into the program): reference states,
// enthalpy and entropy as sums of power terms, the transport polynomials and
// where the heat capacity holds.
#pragma once

#include "runtime/arithmetic.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

// One term a * x^b of a correlation, or a * ln x.
struct PowerTerm {
    real a = 0;
    real b = 0;
    bool logarithm = false;
};

// The value of a sum of terms at x: powers with CalcPower (exact products
// and quotients for the integer exponents, CalcSqrt for 1/2), logarithms with
// CalcLn (error 6 for x <= 0).
real SumOfTerms(const std::vector<PowerTerm>& terms, real x);

// The antiderivatives of cp0 = sum a x^b taken term by term: of cp0 (the
// enthalpy; a ln x for b = -1) and of cp0 / x (the entropy; a ln x for b = 0).
std::vector<PowerTerm> EnthalpyTerms(const std::vector<PowerTerm>& cp);
std::vector<PowerTerm> EntropyTerms(const std::vector<PowerTerm>& cp);

struct IdealGasCorrelation {
    std::int32_t row = 0;        // SubstanceTable row it serves
    std::string className;
    std::int32_t gasId = 0;      // 201 air, 202..214 the built-in gases
    real M = 0, T0 = 0, P0 = 0, h0 = 0, s0 = 0, cp0 = 0;  // reference state, per kmol
    bool perKg = false;          // the correlation is per kg (air), else per kmol
    real scale = 1;              // theta = T / scale; h = scale * H(theta)
    real low = 0, high = 0;      // range of the correlation, K
    std::string rangeH, rangeS;  // ends of the range warnings of h and s
    std::vector<PowerTerm> cp;   // cp0(theta)
    std::vector<PowerTerm> h;    // H(theta)
    std::vector<PowerTerm> s;    // S(theta)
    std::array<real, 6> viscosity{};     // c0..c5, Pa-s
    real viscosityLow = 0, viscosityHigh = 0;
    std::array<real, 7> conductivity{};  // d0..d6, W/m-K
    real conductivityLow = 0, conductivityHigh = 0;
    // The lowest temperature (K) from which cp holds within 2 % of JANAF's,
    // and the real fluid of the same gas ("" where none).
    real cpLowest = 0;
    std::string realFluid;
};

// The correlation of a gas id (201..214); nullptr for another id. The data
// are read at the first call.
const IdealGasCorrelation* FindIdealGasCorrelation(std::int32_t gasId);
// Every gas of the data, in the order of the file.
const std::vector<IdealGasCorrelation>& IdealGasCorrelations();

// Reads the text of the data file (exposed for tests); the first fault is
// described in error (empty when none).
std::vector<IdealGasCorrelation> ParseIdealGasData(std::string_view text, std::string& error);

} // namespace kav

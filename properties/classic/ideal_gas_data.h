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

// One temperature interval of a gas's published heat capacity (NASA
// polynomials): cp0 / R = a1 T^-2 + a2 T^-1 + a3 + ... + a7 T^4, T in K.
struct PublishedInterval {
    std::string source;
    real low = 0, high = 0;  // K
    std::array<real, 7> a{};
};

// The gas constant the published polynomials give cp0 / R with, kJ/kmol-K.
constexpr real kPublishedGasConstant = 8.31451L;

// A stretch of temperatures over which one formula gives a gas's h and s0:
// its correlation, or one published interval, whose h and s0 are shifted so
// that they continue the stretch next to it (inward, toward the correlation).
struct IdealGasPiece {
    real low = 0, high = 0;          // K
    bool correlation = false;        // else the published terms below
    std::vector<PowerTerm> h, s;     // h / R and s0 / R of T (K)
    real hShift = 0, sShift = 0;     // kJ/kmol, kJ/kmol-K
};

struct IdealGasCorrelation {
    std::int32_t row = 0;        // SubstanceTable row it serves
    std::string className;
    std::int32_t gasId = 0;      // 201 air, 202..214 the built-in gases
    real M = 0, T0 = 0, P0 = 0, h0 = 0, s0 = 0, cp0 = 0;  // reference state, per kmol
    bool perKg = false;          // the correlation is per kg (air), else per kmol
    real scale = 1;              // theta = T / scale; h = scale * H(theta)
    real low = 0, high = 0;      // range the correlation was stated for, K
    std::vector<PowerTerm> cp;   // cp0(theta)
    std::vector<PowerTerm> h;    // H(theta)
    std::vector<PowerTerm> s;    // S(theta)
    std::array<real, 6> viscosity{};     // c0..c5, Pa-s
    real viscosityLow = 0, viscosityHigh = 0;
    std::array<real, 7> conductivity{};  // d0..d6, W/m-K
    real conductivityLow = 0, conductivityHigh = 0;
    // The range about 300 K (K) in which cp holds within 2 % of JANAF's, and
    // the real fluid of the same gas ("" where none).
    real cpLowest = 0, cpHighest = 0;
    std::string realFluid;
    // The published data (in order of T) and, where there are any, the
    // pieces that give h and s0 from the lowest temperature they reach to
    // the highest: the correlation within cpLowest..cpHighest, the data
    // beyond.
    std::vector<PublishedInterval> published;
    std::vector<IdealGasPiece> pieces;
    bool HasPublishedData() const { return !pieces.empty(); }
    real Lowest() const { return pieces.empty() ? cpLowest : pieces.front().low; }
    real Highest() const { return pieces.empty() ? cpHighest : pieces.back().high; }
};

// h (the correlation's basis: kJ/kmol, Air kJ/kg) and s0 at T (K) of the
// correlation alone, and of the correlation joined to the published data
// (the piece of T; the end pieces beyond the data's ends). Without the
// objects' reference offsets.
real CorrelationEnthalpy(const IdealGasCorrelation& g, real T);
real CorrelationEntropy(const IdealGasCorrelation& g, real T);
real JoinedEnthalpy(const IdealGasCorrelation& g, real T);
real JoinedEntropy(const IdealGasCorrelation& g, real T);

// The correlation of a gas id (201..214); nullptr for another id. The data
// are read at the first call.
const IdealGasCorrelation* FindIdealGasCorrelation(std::int32_t gasId);
// Builds the pieces of a gas with published data; false where the data do
// not reach the correlation's range (or the gas is per kg).
bool JoinPublishedData(IdealGasCorrelation& g);

// Every gas of the data, in the order of the file.
const std::vector<IdealGasCorrelation>& IdealGasCorrelations();

// Reads the text of the data file (exposed for tests); the first fault is
// described in error (empty when none).
std::vector<IdealGasCorrelation> ParseIdealGasData(std::string_view text, std::string& error);

} // namespace kav

// The coefficient records of the refrigerant family: one record of 98 values
// per fluid (Martin-Hou equation of state, vapour pressure, saturated-liquid
// density, ideal-gas cv, reference constants, critical point, the blend
// correlations and the transport correlations), the fluid numbers and names,
// and the cache that keeps every record for the rest of the run.
//
// The built-in records are data files (data/refrigerants/<name>.tsv, compiled
// in), each entry with its status and source beside it; user real fluids get
// a record of the same layout from their .MHE file (refrigerant.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kav {

// Entries of a record, numbered from 0 as the family's kernels use them.
enum RefrigerantCoefEntry : int {
    rcUserMolarMass = 0,
    rcLiquidDensity = 1,     // A1..A7
    rcVaporPressure = 8,     // A, B, C, D, E, F
    rcR = 14,                // gas constant, psia ft^3/lbm-R
    rcB = 15,                // co-volume, ft^3/lbm
    rcEOS = 16,              // A2, B2, C2, ..., A6, B6, C6
    rcK = 31,
    rcAlpha = 32,
    rcCPrime = 33,
    rcIdealCv = 34,          // a, b, c, d, f
    rcHConst = 39,
    rcSConst = 40,
    rcPc = 41,
    rcTc = 42,
    rcVc = 43,
    rcBlendFlag = 45,
    rcDewPressure = 48,      // A', B', C', D', E', F'
    rcLatentHeat = 55,       // 55 unused, 56 g0, 57..61 p1..p5
    rcViscosity = 66,        // form, T low, T high (K), a0..a3, liquid T low, T high, b0..b3
    rcConductivity = 82,     // the same layout
};

constexpr int kRefrigerantCoefCount = 98;
constexpr int kRefrigerantKernelCoefCount = 66;  // entries the kernels use
constexpr int kRefrigerantCacheSize = 140;       // fluid numbers 1..24 and user rows 65..140

// Where a record's formulas hold, as measured against its reference
// equation: temperatures from tminFactor to tmaxFactor times Tc, and above
// Tc densities up to a limit that varies with T (pairs of T/Tc and
// rho/rho_c, taken linearly between them and held beyond the last). A
// record without limits (a user fluid) holds to the family's range.
// Below Tc a record's compressed liquid (its saturated liquid moved by
// J2 (P - Psat) v) holds up to a pressure that varies with T (pairs of T/Tc
// and P/Pc, linear between them, the last held up to Tc; none below the
// first). Below that density limit a record may fail in a band next to
// the critical density and hold again beyond it: pairs of T/Tc and the
// band's first and last failing rho/rho_c, linear between two rows; no
// band below the first row or above the last; a row of 0 has none at its
// temperature, and between it and a row with a band that row's band
// holds.
struct RefrigerantRange {
    static constexpr int kMaxPoints = 32;
    static constexpr int kMaxBandPoints = 64;
    long double tminFactor = 0.4L, tmaxFactor = 1.5L;
    int points = 0;
    std::array<long double, kMaxPoints> reducedT{}, reducedDensity{};
    int bandPoints = 0;
    std::array<long double, kMaxBandPoints> bandReducedT{}, bandLow{}, bandHigh{};
    int liquidPoints = 0;
    std::array<long double, kMaxPoints> liquidReducedT{}, liquidReducedP{};
    int vapourPoints = 0;
    std::array<long double, kMaxPoints> vapourReducedT{}, vapourReducedP{};
    // The lowest and highest quality whose two-phase state holds, by T/Tc
    // below Tc: linear between rows, the last held up to Tc, every quality
    // below the first (a lowest above the highest: none holds).
    static constexpr int kMaxWetPoints = 64;
    int wetPoints = 0;
    std::array<long double, kMaxWetPoints> wetReducedT{}, wetLow{}, wetHigh{};
};

struct TRefrigerantCoefRec {
    std::array<double, kRefrigerantCoefCount> e{};
    RefrigerantRange range;
    // False when an entry the thermodynamic kernels need was never
    // published (its value is then absent from the data): the fluid answers
    // that its data are not available instead of computing with it.
    bool complete = true;
};

// Records by number - 1: the built-in fluid numbers 1..24 and the user rows
// 65..140. Shared by every object of a fluid; never changed once filled.
inline std::array<std::shared_ptr<const TRefrigerantCoefRec>, kRefrigerantCacheSize> RefrigerantCoefCache;

// "R11", ..., "R507A" for the fluid numbers 1..24; empty for any other number.
std::string GetRefrigerantName(std::int32_t number);

// The record of a built-in fluid number, made from its data file on the first
// request and cached; nullptr for a number that has no record (the numbers no
// built-in substance uses).
std::shared_ptr<const TRefrigerantCoefRec> GetRefrigerantCoefs(std::int32_t number);

// Reads a record file (columns entry, field, value, status, source; "#"
// comment lines; rows named "range" give the record's range: Tmin/Tc,
// Tmax/Tc, rhomax/rhoc@T/Tc=X, rhobandlo/rhoc@T/Tc=X each followed by
// rhobandhi/rhoc@T/Tc=X, Pliqmax/Pc@T/Tc=X, Pvapmax/Pc@T/Tc=X, and
// wetxmin@T/Tc=X each followed by wetxmax@T/Tc=X). An entry without a value makes the record incomplete when
// the kernels need it. False with a reason for a file that is not a record.
bool ParseRefrigerantRecord(std::string_view text, TRefrigerantCoefRec& record, std::string& reason);

// Forgets the record of one user row (a row registered anew), or of every
// user row (row 0: the substance table was built anew).
void ForgetUserRefrigerantRecord(std::int32_t row);

} // namespace kav

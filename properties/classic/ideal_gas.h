// The ideal gases: TIdealGas (air, and the base of every other ideal gas), the
// thirteen built-in gases and the user ideal gases of .IDG files.
//
// Every state property of an ideal gas follows from its reference state, its
// enthalpy function h(T) (EnthalpyOfT, slot 26) and its entropy function at
// the reference pressure s0(T) (EntropyOfT, slot 27): u = h - R T,
// s = s0(T) - R ln(P / P0), P v = R T. Computation is in SI (K, kPa, kJ/kg or
// kJ/kmol, m^3/kg or m^3/kmol); the mass or molar basis is built into the
// object's reference values.
#pragma once

#include "properties/classic/ideal_gas_data.h"
#include "properties/substance.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace kav {

// 52 values of one ideal gas: its user cp polynomial and reference state
// (user gases), viscosity and conductivity polynomials with their limits.
struct TGasDataRec {
    std::array<real, 52> e{};
};
// Entries of TGasDataRec.
enum GasDataEntry : int {
    gdMolarMass = 0,
    gdScale = 1,            // Ts of the user cp polynomial, K
    gdCpHigh = 2,           // upper and lower limit of the user cp polynomial, K
    gdCpLow = 3,
    gdCoefficients = 4,     // a1..a10, kJ/kmol-K
    gdExponents = 14,       // b1..b10
    gdReference = 24,       // T0, P0, h0, s0, AuxValue1, AuxValue2 of a user gas
    gdViscosity = 31,       // c0..c5, Pa-s
    gdViscosityLow = 38,
    gdViscosityHigh = 39,
    gdConductivity = 41,    // d0..d6, W/m-K
    gdConductivityLow = 48,
    gdConductivityHigh = 49,
};

// One record per gas id (201 air, 202..214 the built-in gases, the row number
// of a user gas), made when the first object of the gas is constructed and
// shared for the rest of the run.
constexpr std::size_t kGasDataCacheSize = 225;
inline std::array<std::shared_ptr<const TGasDataRec>, kGasDataCacheSize> GasDataCache;

struct IdealGasInputs;

class TIdealGas : public TSubstance {
public:
    // Air.
    TIdealGas();
    ~TIdealGas() override = default;

    real isIdealGas() override;
    real MolarMass() override;
    real T_crit() override;
    real P_crit() override;
    real v_crit() override;
    // The door's range (substance.h): where the gas's published data and
    // correlation give its states; for a gas without data (Air) the span
    // about its correlation's range where its cp stays above R.
    bool AnswerTemperatureRange(real& lowK, real& highK) override;
    real Temperature(TPropertyArgs& a) override;
    real Pressure(TPropertyArgs& a) override;
    real Enthalpy(TPropertyArgs& a) override;
    real IntEnergy(TPropertyArgs& a) override;
    real Entropy(TPropertyArgs& a) override;
    real Volume(TPropertyArgs& a) override;
    real Quality(TPropertyArgs& a) override;
    real SpecHeat(TPropertyArgs& a) override;
    real Viscosity(TPropertyArgs& a) override;
    real Conductivity(TPropertyArgs& a) override;
    real Prandtl(TPropertyArgs& a) override;
    real IsentropicIndex(TPropertyArgs& a) override;
    real SurfaceTension(TPropertyArgs& a) override;
    real VolExpCoef(TPropertyArgs& a) override;
    // Isobars, isotherms, isochores and isentropes of the T-s, T-v, P-v, P-h
    // and h-s diagrams from the gas's own operations; no saturation dome.
    void MakePlotCurve(std::int32_t code, std::int32_t& index, PlotCurveValues& values, std::int32_t& nPoints,
                       std::vector<real>& x, std::vector<real>& y) override;

    // Slot 25: builds the basis in force into the reference values and fixes
    // hOffset and sOffset so that h(T0) = h0 and s(T0, P0) = s0. Leaves
    // PropertyConversionOn cleared and ValidateOnly set.
    virtual void SetReferenceState();
    // Slots 26 and 27: h(T) and s0(T), T in K, per kg or per kmol as the
    // basis is, including the offsets.
    virtual real EnthalpyOfT(real T);
    virtual real EntropyOfT(real T);

    std::int32_t GasId = 0;
    real T0 = 0;        // K
    real P0 = 0;        // kPa
    real h0 = 0;        // kJ/kmol as set, per kg after SetReferenceState on the mass basis
    real s0 = 0;
    real cp0 = 0;       // first guess of the temperature iterations only
    real R = 0;         // 8.31434 kJ/kmol-K as set
    real M = 0;         // kg/kmol
    real AuxValue1 = 0, AuxValue2 = 0;  // carried from a user gas file
    real hOffset = 0;
    real sOffset = 0;
    std::shared_ptr<const TGasDataRec> GasData;

protected:
    struct Derived {};
    explicit TIdealGas(Derived) {}

    // The correlation of a built-in gas (air and the thirteen others).
    const IdealGasCorrelation* correlation_ = nullptr;
    // A user gas whose file could not be read keeps its error here and
    // reports it from every property.
    std::int32_t fileError_ = 0;
    std::array<std::string, 5> fileErrorParams_{};

    // The shared transport record of a built-in gas id, made on first use.
    static std::shared_ptr<const TGasDataRec> FillGasDataRec(std::int32_t gasId);
    // The reference values as the constructor set them (per kmol): the
    // object rebuilds its basis when the unit system's basis changed since.
    void KeepReferenceAsSet();
    // The gas's name for warnings and messages.
    std::string GasName() const;
    // Warning 146 for T (K) where the gas's values are not known within 2 %
    // of JANAF's cp (Air above its correlation's range), in the call's units.
    void RangeWarning(real T) const;

private:
    real h0AsSet_ = 0, s0AsSet_ = 0, cp0AsSet_ = 0, RAsSet_ = 0;
    bool molarAtSetup_ = false;

    // False (with the file's error set again) for a gas that cannot compute.
    bool Ready();
    real ArgumentSI(const TPropertyArgs& a, int k) const;
    real ResultFromSI(std::int32_t kind, real x) const;

    real HOfT(real T) { return EnthalpyOfT(T); }
    real SOfTP(real T, real P);
    // The temperature iterations of Temperature, in SI; each checks its
    // result (error 48 when it is not finite).
    real TemperatureFromH(real h);
    real TemperatureFromU(real u);
    real TemperatureFromPS(real P, real s);
    real TemperatureFromSV(real s, real v);
    real CheckedTemperature(real T);
    // A built-in gas's h and s are given where they are known within 2 % of
    // JANAF's cp: from the lowest temperature its correlation (where it
    // holds) and its published data reach to the highest. Air, which has no
    // data, from where its cp holds up to where its cp falls to R (cv = 0).
    // A temperature outside is refused with error 137 naming the range; a
    // user gas has none.
    bool WithinCorrelation(real T);
    // Error 137 naming the range (in the user's unit) and why it ends there,
    // for T (K): the temperature given or found (side empty), or one "below"
    // or "above" the range's end T.
    void RefuseTemperature(real T, const std::string& side);
    // The temperature iterations' answer when the iteration failed (an
    // error of its trials, no convergence, a root past the turning point of
    // the correlation's h or s): the root inside the range, bracketed, or 137.
    template <typename Residual>
    real RootInSpan(real T, Residual residual, real target);
    bool quietRange_ = false;  // no range warnings while the range is searched
    real TemperatureFromPair(const IdealGasInputs& in, bool compute);
    // Viscosity and conductivity by their polynomial (kind 9 or 10).
    real Transport(TPropertyArgs& a, bool viscosity);
};

// A built-in ideal gas other than air: its reference state and correlation
// come from the data of its gas id (202..214).
class TBuiltinIdealGas : public TIdealGas {
public:
    explicit TBuiltinIdealGas(std::int32_t gasId);
    real Viscosity(TPropertyArgs& a) override;
    real Conductivity(TPropertyArgs& a) override;
    real EnthalpyOfT(real T) override;
    real EntropyOfT(real T) override;

private:
    bool hasTransport_ = true;
};

// A user ideal gas of an .IDG file: cp0 = sum of a_i (T / Ts)^b_i.
class TUserIdealGas : public TIdealGas {
public:
    explicit TUserIdealGas(std::int32_t row);
    real EnthalpyOfT(real T) override;
    real EntropyOfT(real T) override;

    // Reads the row's file, or copies the row's record when the file was
    // read before in this run. Errors 355 (cannot open) and 336 (line).
    void ReadUserGasFile(const std::string& path, std::int32_t gasId);
};

// Registers TIdealGas, the thirteen built-in gas classes and TUserIdealGas
// with the substance factory, and forgets a user gas's record when its row is
// registered anew.
void InstallIdealGasFamily();

} // namespace kav

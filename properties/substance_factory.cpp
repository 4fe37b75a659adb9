#include "properties/substance_factory.h"

#include "properties/substance_table.h"
#include "runtime/error_state.h"
#include "runtime/handles.h"
#include "runtime/string_values.h"

#include <array>
#include <new>

namespace kav {

namespace {

constexpr const char* kUserIdealGasClass = "TUserIdealGas";
constexpr const char* kUserRealFluidClass = "TUserRefrigerant";

// The class of each built-in row.
constexpr const char* kRowClasses[kBuiltinSubstanceCount + 1] = {
    "TSubstance",          // 0 DEFER
    "TIdealGas",           // 1 Air
    "TMoistAir",           // 2 AirH2O
    "TRefrigerantAmmonia", // 3 Ammonia
    "TIdealGasCH4",        // 4
    "TIdealGasC2H6",       // 5
    "TIdealGasC3H8",       // 6
    "TIdealGasC4H10",      // 7
    "TIdealGasCO",         // 8
    "TIdealGasCO2",        // 9
    "TIdealGasH2",         // 10
    "TIdealGasH2O",        // 11
    "TIdealGasN2",         // 12
    "TIdealGasNO2",        // 13
    "TIdealGasO2",         // 14
    "TRefrigerantR11",     // 15
    "TRefrigerantR12",     // 16
    "TRefrigerantR123",    // 17
    "TRefrigerantR13",     // 18
    "TRefrigerantR134a",   // 19
    "TRefrigerantR14",     // 20
    "TRefrigerantR22",     // 21
    "TRefrigerantR114",    // 22
    "TRefrigerantR500",    // 23
    "TRefrigerantR502",    // 24
    "TIdealGasSO2",        // 25
    "TSteamNBS",           // 26 Steam
    "TIdealGasNO",         // 27
    "THelmholtzNitrogen",  // 28
    "THelmholtzCO2",       // 29 CarbonDioxide
    "TWater",              // 30
    "THelmholtzOxygen",    // 31
    "TRefrigerantPropane", // 32
    "THelmholtzHelium",    // 33
    "THelmholtzEthylene",  // 34
    "THelmholtzPentane",   // 35 n-pentane
    "TSteamNBS",           // 36 Steam_NBS
    "THelmholtzR32",       // 37
    "TRefrigerantR141b",   // 38
    "TRefrigerantPropane", // 39 R290
    "THelmholtzButane",    // 40 R600
    "TRefrigerantAmmonia", // 41 R717
    "TSteamNBS",           // 42 R718
    "THelmholtzCO2",       // 43 R744
    "TRefrigerantR407C",   // 44
    "TRefrigerantR410A",   // 45
    "TRefrigerantR404A",   // 46
    "THelmholtzR134a",     // 47 R134a_ha
    "THelmholtzEthane",    // 48
    "THelmholtzR23",       // 49
    "THelmholtzAmmonia",   // 50 Ammonia_ha
    "THelmholtzMethane",   // 51
    "THelmholtzPropane",   // 52 Propane_ha
    "THelmholtzIsobutane", // 53
    "THelmholtzButane",    // 54 n-Butane
    "THelmholtzNeon",      // 55
    "THelmholtzSteam",     // 56 Steam_IAPWS
    "THelmholtzR22",       // 57 R22_ha
    "THelmholtzR152a",     // 58
    "THelmholtzArgon",     // 59
    "THelmholtzIsopentane",// 60
    "THelmholtzPropylene", // 61
    "THelmholtzRC318",     // 62
    "TRefrigerantR507A",   // 63
    "THelmholtzMethanol",  // 64
};

struct Registry {
    std::array<SubstanceConstructor, kBuiltinSubstanceCount + 1> rows{};
    SubstanceConstructor userIdealGas = nullptr;
    SubstanceConstructor userRealFluid = nullptr;
};

Registry& Classes()
{
    static Registry r;
    return r;
}

// A substance whose family is not part of this version: every property
// reports so, at the compiler's trial call already.
class TUnavailableSubstance final : public TSubstance {
public:
    real isIdealGas() override { return Refuse(); }
    real MolarMass() override { return Refuse(); }
    real T_crit() override { return Refuse(); }
    real P_crit() override { return Refuse(); }
    real v_crit() override { return Refuse(); }
    real Temperature(TPropertyArgs&) override { return Refuse(); }
    real Pressure(TPropertyArgs&) override { return Refuse(); }
    real Enthalpy(TPropertyArgs&) override { return Refuse(); }
    real IntEnergy(TPropertyArgs&) override { return Refuse(); }
    real Entropy(TPropertyArgs&) override { return Refuse(); }
    real Volume(TPropertyArgs&) override { return Refuse(); }
    real Quality(TPropertyArgs&) override { return Refuse(); }
    real SpecHeat(TPropertyArgs&) override { return Refuse(); }
    real Viscosity(TPropertyArgs&) override { return Refuse(); }
    real Conductivity(TPropertyArgs&) override { return Refuse(); }
    real WetBulb(TPropertyArgs&) override { return Refuse(); }
    real DewPoint(TPropertyArgs&) override { return Refuse(); }
    real HumRat(TPropertyArgs&) override { return Refuse(); }
    real RelHum(TPropertyArgs&) override { return Refuse(); }
    real Prandtl(TPropertyArgs&) override { return Refuse(); }
    real IsentropicIndex(TPropertyArgs&) override { return Refuse(); }
    real SurfaceTension(TPropertyArgs&) override { return Refuse(); }
    real VolExpCoef(TPropertyArgs&) override { return Refuse(); }
    void MakePlotCurve(std::int32_t code, std::int32_t& index, PlotCurveValues& values, std::int32_t& nPoints,
                       std::vector<real>& x, std::vector<real>& y) override
    {
        TSubstance::MakePlotCurve(code, index, values, nPoints, x, y);
        Refuse();
    }

private:
    real Refuse()
    {
        SetErrorText(SubstanceDisplayName(*this, "This substance") +
                     " properties are not available in this version of KAV.");
        ErrorNumber = 100;
        PendingHelpContext = 0;
        return -999;
    }
};

TSubstance* MakePlaceholder(std::int32_t) { return new (std::nothrow) TSubstance(); }

SubstanceConstructor ConstructorOf(std::int32_t row)
{
    const Registry& r = Classes();
    if (row >= 0 && row <= kBuiltinSubstanceCount)
        return row == 0 && !r.rows[0] ? MakePlaceholder : r.rows[static_cast<std::size_t>(row)];
    if (row < static_cast<std::int32_t>(SubstanceTable.size()) &&
        (SubstanceTable[row].Kind == skRealFluid || SubstanceTable[row].Kind == skHelmholtzFluid))
        return r.userRealFluid;
    return r.userIdealGas;
}

std::int32_t RowHelpContext(std::int32_t row)
{
    if (row < 0 || row >= kFirstUserSubstance || row >= static_cast<std::int32_t>(SubstanceTable.size()))
        return 0;
    return SubstanceTable[row].HelpContext;
}

} // namespace

bool RegisterSubstanceClass(std::string_view className, SubstanceConstructor make)
{
    Registry& r = Classes();
    if (className == kUserIdealGasClass) {
        r.userIdealGas = make;
        return true;
    }
    if (className == kUserRealFluidClass) {
        r.userRealFluid = make;
        return true;
    }
    bool known = false;
    for (std::size_t row = 0; row <= kBuiltinSubstanceCount; ++row) {
        if (className == kRowClasses[row]) {
            r.rows[row] = make;
            known = true;
        }
    }
    return known;
}

void ClearSubstanceClasses()
{
    Classes() = Registry{};
}

std::string SubstanceClassName(std::int32_t row)
{
    if (row >= 0 && row <= kBuiltinSubstanceCount)
        return kRowClasses[row];
    if (row > kBuiltinSubstanceCount && row <= SubstanceCount && row < static_cast<std::int32_t>(SubstanceTable.size())) {
        const std::int32_t kind = SubstanceTable[row].Kind;
        return kind == skRealFluid || kind == skHelmholtzFluid ? kUserRealFluidClass : kUserIdealGasClass;
    }
    return {};
}

TSubstance* CreateSubstanceObject(std::int32_t row)
{
    const SubstanceConstructor make = ConstructorOf(row);
    TSubstance* object = make ? make(row) : new (std::nothrow) TUnavailableSubstance();
    if (!object) {
        ReportOutOfMemory();
        return nullptr;
    }
    object->SubstanceNo = row;
    object->HelpId = RowHelpContext(row);
    object->Next = nullptr;
    return object;
}

void BindSubstanceByName(std::int32_t s, TPropertyCallNode*& listHead, TSubstance*& node)
{
    std::string name = GetStringValue(s);
    if (ErrorNumber > 0)
        return;
    name = SubstanceKey(name.substr(0, kMaxShortString));
    std::int32_t row = -1;
    for (std::int32_t k = 1; k <= SubstanceCount && k < static_cast<std::int32_t>(SubstanceTable.size()); ++k) {
        if (SubstanceTable[k].UpperName == name) {
            row = k;
            break;
        }
    }
    TSubstance* fresh = row > 0 ? CreateSubstanceObject(row) : nullptr;
    if (!fresh) {
        if (ErrorNumber == 75)
            return;
        SetError(29, name);
        return;
    }
    fresh->NameIndex = s;
    fresh->ArgCount = node->ArgCount;
    fresh->Indicators = node->Indicators;
    fresh->Opcode = node->Opcode;
    fresh->ValidateOnly = node->ValidateOnly;
    fresh->CodePosition = node->CodePosition;
    fresh->Next = node->Next;

    TPropertyCallNode** link = &listHead;
    while (*link && *link != node)
        link = &(*link)->Next;
    if (!*link) {
        delete fresh;
        ErrorNumber = 353;
        return;
    }
    *link = fresh;
    delete node;
    node = fresh;
}

void DisposePropertyCallList(TPropertyCallNode*& head)
{
    while (head) {
        TPropertyCallNode* next = head->Next;
        delete AsSubstance(head);
        head = next;
    }
}

TPropertyCallNode* CopyPropertyCallList(const TPropertyCallNode* list)
{
    TPropertyCallNode* head = nullptr;
    TPropertyCallNode** tail = &head;
    for (const TPropertyCallNode* n = list; n; n = n->Next) {
        TSubstance* copy = CreateSubstanceObject(n->SubstanceNo);
        if (!copy || ErrorNumber > 0) {
            delete copy;
            DisposePropertyCallList(head);
            return nullptr;
        }
        copy->Head() = *n;
        copy->Next = nullptr;
        *tail = copy;
        tail = &copy->Next;
    }
    return head;
}

} // namespace kav

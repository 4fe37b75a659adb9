#include "evaluator/builtin_functions.h"

#include "runtime/arithmetic.h"

namespace kav {
namespace {

struct Row {
    const char* name;
    std::int32_t argCount;
    std::int32_t helpContext;
    int opcode;
    std::int32_t subCode;
    const char* templ;
};

// In this order; alphabetical by upper-case name except that LOOKUP$ROW follows
// LOOKUPROW and STRING$ follows STRINGVAL. Opcode 0 (Duplicate) and 32
// (TableName$, TableRun#) are catalogue entries the compiler handles by name.
constexpr Row kRows[kBuiltinFunctionCount] = {
    {"ABS", 1, 85, 232, 0, "abs(Value)"},
    {"ANGLE", 1, 207, 202, 4, "angle(X)"},
    {"ANGLEDEG", 1, 207, 202, 5, "angleDeg(X)"},
    {"ANGLERAD", 1, 207, 202, 6, "angleRad(X)"},
    {"ARCCOS", 1, 86, 236, 0, "arccos(Value)"},
    {"ARCCOSH", 1, 87, 247, 3, "arccosh(Value)"},
    {"ARCSIN", 1, 88, 235, 0, "arcsin(Value)"},
    {"ARCSINH", 1, 89, 247, 4, "arcsinh(Value)"},
    {"ARCTAN", 1, 90, 237, 0, "arctan(Value)"},
    {"ARCTANH", 1, 91, 247, 5, "arctanh(Value)"},
    {"ARRAYELMT", 2, 0, 234, 1, ""},
    {"AVERAGE", 2, 230, 233, 3, "Average(Value1,Value2,Value3,...)"},
    {"BESSEL_I0", 1, 92, 200, 1, "Bessel_I0(Value)"},
    {"BESSEL_I1", 1, 93, 200, 2, "Bessel_I1(Value)"},
    {"BESSEL_J0", 1, 94, 200, 3, "Bessel_J0(Value)"},
    {"BESSEL_J1", 1, 95, 200, 4, "Bessel_J1(Value)"},
    {"BESSEL_K0", 1, 96, 200, 5, "Bessel_K0(Value)"},
    {"BESSEL_K1", 1, 97, 200, 6, "Bessel_K1(Value)"},
    {"BESSEL_Y0", 1, 98, 200, 7, "Bessel_Y0(Value)"},
    {"BESSEL_Y1", 1, 99, 200, 8, "Bessel_Y1(Value)"},
    {"CIS", 1, 218, 202, 8, "cis(Angle) {cos(angle)+i*sin(angle)}"},
    {"CONCAT$", 2, 252, 249, 1, "CONCAT$(A$,B$)"},
    {"CONJ", 1, 217, 202, 7, "Conj(X)"},
    {"CONVERT", 2, 181, 201, 0, "Convert(Btu/hr-ft^2-R,W/m^2-K)"},
    {"CONVERTTEMP", 3, 323, 250, 2, "ConvertTEMP(C,F,Temp)"},
    {"COPY$", 3, 256, 250, 1, "COPY$(R$,1,2)"},
    {"COS", 1, 100, 229, 0, "cos(Value)"},
    {"COSH", 1, 101, 239, 0, "cosh(Value)"},
    {"DIFFERENTIATE", 3, 186, 241, 6, "Differentiate('myFile.lkt','y','x',x=2.34)"},
    {"Duplicate", 0, 102, 0, 0, "Duplicate j=1,5"},
    {"ERF", 1, 103, 247, 8, "erf(Value)"},
    {"ERFC", 1, 219, 247, 9, "erfc(Value)"},
    {"ERROR", 1, 168, 198, 1, "ERROR(X)"},
    {"EXP", 1, 104, 225, 0, "exp(Value)"},
    {"IF", 5, 106, 204, 0, "if(A,B,X,Y,Z)"},
    {"IMAG", 1, 209, 202, 2, "imag(X)"},
    {"INTEGRAL", 2, 107, 251, 1, "integral(Integrand,VarName)"},
    {"INTEGRALVALUE", 2, 322, 249, 3, "IntegralValue(Value,VarName)"},
    {"INTERPOLATE", 2, 183, 241, 3, "Interpolate('myFile.lkt','y','x',x=2.34)"},
    {"INTERPOLATE1", 2, 184, 241, 1, "Interpolate1('myFile.lkt','y','x',x=2.34)"},
    {"INTERPOLATE2", 2, 185, 241, 2, "Interpolate2('myFile.lkt','y','x',x=2.34)"},
    {"INTERPOLATE3", 2, 183, 241, 3, "Interpolate3('myFile.lkt','y','x',x=2.34)"},
    {"LN", 1, 108, 227, 0, "ln(Value)"},
    {"LOG10", 1, 109, 226, 0, "log10(Value)"},
    {"LOOKUP", 2, 110, 244, 1, "lookup('Lookup 1',Row,Column)"},
    {"LOOKUP$", 2, 234, 244, 2, "Lookup$('Lookup 1',Row,Column)"},
    {"LOOKUPCOL", 2, 111, 245, 1, "LookupCol('Lookup 1',Row,Value)"},
    {"LOOKUPROW", 2, 112, 246, 1, "LookupRow('Lookup 1',Column,Value)"},
    {"LOOKUP$ROW", 2, 112, 246, 2, "Lookup$Row('Lookup 1',Column,Value)"},
    {"LOWERCASE$", 1, 253, 247, 11, "Lowercase$(R$)"},
    {"MAGNITUDE", 1, 206, 202, 3, "magnitude(X)"},
    {"MAX", 2, 113, 233, 2, "max(Value1,Value2)"},
    {"MIN", 2, 114, 233, 1, "min(Value1,Value2)"},
    {"MOD", 2, 355, 249, 5, "Mod(Value1,Value2)"},
    {"NLOOKUPROWS", 1, 310, 247, 14, "NLookupRows('Lookup 1')"},
    {"PI", 0, 115, 0, 0, "pi"},
    {"POLARTORECT", 2, 0, 203, 1, "POLARTORECT(X,Ang)"},
    {"PRODUCT", -2, 116, 196, 0, "product(X[I],I=1,5)"},
    {"RANDOM", 2, 329, 249, 4, "Random(0,5)"},
    {"REAL", 1, 208, 202, 1, "real(X)"},
    {"ROUND", 1, 117, 247, 1, "round(Value)"},
    {"SIN", 1, 118, 228, 0, "sin(Value)"},
    {"SINH", 1, 119, 238, 0, "Sinh(Value)"},
    {"SQRT", 1, 120, 231, 0, "sqrt(Value)"},
    {"STEP", 1, 121, 247, 10, "step(Value)"},
    {"STRINGLEN", 1, 357, 247, 13, "STRINGLEN('ABC')"},
    {"STRINGPOS", 2, 255, 249, 2, "STRINGPOS('B',ALPHA$)"},
    {"STRINGVAL", 1, 257, 247, 6, "stringVal(R$)"},
    {"STRING$", 1, 254, 247, 7, "String$(31)"},
    {"SUM", -2, 122, 195, 0, "sum(X[I],I=1,5) or SUM(X[1..5])"},
    {"TABLENAME$", 0, 350, 32, 0, "TableName$"},
    {"TABLERUN#", 0, 123, 32, 0, "TableRUN#"},
    {"TABLEVALUE", 3, 124, 252, 0, "TableValue('TableName',Row,Column)"},
    {"TAN", 1, 125, 230, 0, "tan(Value)"},
    {"TANH", 1, 126, 240, 0, "tanh(Value)"},
    {"TRUNC", 1, 127, 247, 2, "Trunc(Value)"},
    {"UNITSYSTEM", 1, 128, 248, 0, "UnitSystem('SI')"},
    {"UPPERCASE$", 1, 258, 247, 12, "Uppercase$(R$)"},
    {"WARNING", 1, 168, 198, 2, "WARNING(X)"},
};

} // namespace

void BuildFunctionTable()
{
    for (int i = 0; i < kBuiltinFunctionCount; ++i) {
        TBuiltinFunctionRec& f = BuiltinFunctionTable[i + 1];
        const Row& r = kRows[i];
        f.Name = r.name;
        f.ArgCount = r.argCount;
        f.HelpContext = r.helpContext;
        f.Opcode = static_cast<std::uint8_t>(r.opcode);
        f.SubCode = r.subCode;
        f.Template = r.templ;
        f.ConstantValue = f.Name == "PI" ? kPi : 0;  // pi to 12 significant digits
    }
    // First entry of each letter; a letter without entries points at the next one that has some.
    std::uint8_t next = kBuiltinFunctionCount + 1;
    for (int letter = 25; letter >= 0; --letter) {
        for (int i = kBuiltinFunctionCount; i >= 1; --i)
            if (BuiltinFunctionTable[i].Name[0] == 'A' + letter || BuiltinFunctionTable[i].Name[0] == 'a' + letter)
                next = static_cast<std::uint8_t>(i);
        FunctionLetterIndex[letter] = next;
    }
    FunctionLetterIndex[26] = 0;
    for (int i = 1; i <= kBuiltinFunctionCount; ++i) {
        std::string upper = BuiltinFunctionTable[i].Name;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
        BuiltinFunctionTable[i].UpperName = upper.substr(0, 15);
    }
}

int FindBuiltinFunction(const std::string& upperName)
{
    if (upperName.empty() || upperName[0] < 'A' || upperName[0] > 'Z')
        return 0;
    const int letter = upperName[0] - 'A';
    const int first = FunctionLetterIndex[letter];
    const int last = letter == 25 ? kBuiltinFunctionCount + 1 : FunctionLetterIndex[letter + 1];
    for (int i = first; i < last && i <= kBuiltinFunctionCount; ++i)
        if (BuiltinFunctionTable[i].UpperName == upperName)
            return i;
    return 0;
}

} // namespace kav

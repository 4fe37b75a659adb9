// The four kinds of table and the window kinds of their windows.
#pragma once

namespace kav {

enum TableKind : int { tkParametric = 1, tkLookup = 2, tkArrays = 3, tkIntegral = 4 };

// 1, 2, 3, 4 give the window kinds 4, 6, 8, 10 (also the table codes of
// documents); anything else gives 0.
constexpr int TableKindToWindowKind(int kind)
{
    return kind >= tkParametric && kind <= tkIntegral ? 2 + 2 * kind : 0;
}
// 4, 6, 8, 10 give 1..4; anything else gives 0.
constexpr int WindowKindToTableKind(int windowKind)
{
    return windowKind == 4 || windowKind == 6 || windowKind == 8 || windowKind == 10 ? (windowKind - 2) / 2 : 0;
}

} // namespace kav

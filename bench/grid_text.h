// The plate and the cube of the grid benchmarks, written as a user writes
// them: at each node the neighbours' temperatures, less 2 d times the
// node's, less its radiation (C (T^4 - 300^4), C = 2 eps sigma dx^2 / (k t)),
// equal to 0; a plate of n x n nodes 0.5 m wide and 2 mm thick (k = 15
// W/m-K, emissivity 0.9 on both faces) or a cube of n^3 nodes (a seven-point
// stencil, the same physics), its west edge or face at 500 K and the others
// at 300 K, which stand as numbers in the equations of the nodes beside
// them. The neighbours' terms are written in the order given: each letter
// names one (W, E west and east along i; S, N south and north along j; D, U
// down and up along k). The unknowns are numbered as their names first
// appear, so the order changes the numbering the pivot rule meets, and with
// it the fill-in.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kav::bench {

// The four orders in which the plate's neighbours are written: the pairs
// across and along, either first, each read either way.
inline const char* const kPlateOrders[] = {"WENS", "NSWE", "EWSN", "SNEW"};
// The cube's.
inline const char* const kCubeOrder = "WENSDU";

inline std::string GridText(int n, int dimensions, const std::string& order, const char* lineEnd = "\r\n")
{
    const double dx = 0.5 / (n + 1);
    const double c = 2 * 0.9 * 5.67e-8 * dx * dx / (15 * 0.002);
    char scale[32];
    std::snprintf(scale, sizeof scale, "%.10g", c);
    auto name = [&](int i, int j, int k) -> std::string {
        if (i < 1)
            return "500";
        if (i > n || j < 1 || j > n || (dimensions == 3 && (k < 1 || k > n)))
            return "300";
        std::string t = "T_" + std::to_string(i) + "_" + std::to_string(j);
        return dimensions == 3 ? t + "_" + std::to_string(k) : t;
    };
    const std::string centre = dimensions == 3 ? " - 6*" : " - 4*";
    std::string text;
    const int depth = dimensions == 3 ? n : 1;
    for (int k = 1; k <= depth; ++k)
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) {
                std::string line;
                for (const char d : order) {
                    const int di = d == 'W' ? -1 : d == 'E' ? 1 : 0;
                    const int dj = d == 'S' ? -1 : d == 'N' ? 1 : 0;
                    const int dk = d == 'D' ? -1 : d == 'U' ? 1 : 0;
                    line += (line.empty() ? "" : " + ") + name(i + di, j + dj, k + dk);
                }
                const std::string p = name(i, j, k);
                text += line + centre + p + " - " + scale + "*(" + p + "^4 - 8.1E9) = 0" + lineEnd;
            }
    return text;
}

// The temperature of the middle node (n / 2 + 1 along each side) of the
// solution from a guess of 1 K, as SciPy's and KINSOL's solves of the same
// equations give it (bench/peers/grid_scipy.py, grid_kinsol.c): the
// fixtures' check. 0 where none is known.
inline double MiddleTemperature(int n, int dimensions)
{
    if (dimensions == 2)
        return n == 50 ? 301.0617532 : n == 100 ? 301.1042712 : 0;
    return n == 12 ? 300.8743448 : n == 20 ? 300.9204649 : 0;
}

// Every unknown's name, in the order of the nodes.
inline std::vector<std::string> GridNames(int n, int dimensions)
{
    std::vector<std::string> names;
    const int depth = dimensions == 3 ? n : 1;
    for (int k = 1; k <= depth; ++k)
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) {
                std::string t = "T_" + std::to_string(i) + "_" + std::to_string(j);
                names.push_back(dimensions == 3 ? t + "_" + std::to_string(k) : t);
            }
    return names;
}

inline std::string MiddleName(int n, int dimensions)
{
    const std::string m = std::to_string(n / 2 + 1);
    return dimensions == 3 ? "T_" + m + "_" + m + "_" + m : "T_" + m + "_" + m;
}

} // namespace kav::bench

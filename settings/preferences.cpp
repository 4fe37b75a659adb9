#include "settings/preferences.h"

#include <cmath>

namespace kav {

PreferencesRec FactoryPreferences()
{
    PreferencesRec p;
    p.SetU8(17, 1);                        // subscripts and Greek symbols
    p.SetDisplayWarningMessages(true);
    p.SetU8(21, 1);                        // line-break indicator (used with wrapping)
    for (std::size_t b = 22; b <= 24; ++b)
        p.SetU8(b, 1);
    p.SetI16(31, 8);                       // keep the recent-file list
    // Default plot size and place, in plot units.
    p.SetI16(33, 300);
    p.SetI16(35, 200);
    p.SetI16(37, 90);
    p.SetI16(39, 30);
    for (std::size_t k = 0; k < 4; ++k)
        p.SetI16(65 + 2 * k, 10);          // axis font sizes
    p.SetI16(76, -1);                      // no gridlines
    p.SetI16(78, 9);                       // grid colour
    p.SetI16(80, 5);                       // major tick
    p.SetI16(82, 3);                       // minor tick
    // Stored step settings of integrals: smallest and largest step fractions,
    // reduce and increase thresholds, check interval, fixed step fraction.
    p.SetReal80(84, 0.0005L);
    p.SetReal80(94, 0.02L);
    p.SetReal80(104, 0.001L);
    p.SetReal80(114, 1E-5L);
    p.SetI16(160, 5);
    p.SetReal80(174, -0.004L);
    p.SetI16(124, 1);                      // comment colours: blue, red
    p.SetI16(126, 2);
    p.SetI16(156, 2);                      // printed style of calculated table values
    p.SetI16(162, 10);                     // autosave every 10 minutes
    return p;
}

} // namespace kav

namespace kav {

double PlotUnitsToLength(int plotUnits, int pixelsPerInch, bool english)
{
    if (pixelsPerInch <= 0)
        return 0;
    const double inches = static_cast<double>(plotUnits) / pixelsPerInch / 0.875;
    return english ? inches : inches * 2.54;
}

int LengthToPlotUnits(double length, int pixelsPerInch, bool english)
{
    const double inches = english ? length : length * 0.3937007874;
    const double units = inches * pixelsPerInch * 0.875;
    // Halves to the even neighbour, as every rounding of the program.
    return static_cast<int>(std::nearbyint(units));
}

} // namespace kav

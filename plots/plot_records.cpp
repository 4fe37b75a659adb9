#include "plots/plot_records.h"

#include "plots/plot_services.h"
#include "settings/preferences.h"

#include <cmath>
#include <cstring>

namespace kav {

long double GetReal48(const std::uint8_t* p)
{
    const int exponent = p[0];
    if (exponent == 0)
        return 0;
    std::uint64_t mantissa = static_cast<std::uint64_t>(p[5] & 0x7F) << 32;
    for (int i = 0; i < 4; ++i)
        mantissa |= static_cast<std::uint64_t>(p[1 + i]) << (8 * i);
    const long double fraction = 1.0L + std::ldexp(static_cast<long double>(mantissa), -39);
    const long double v = std::ldexp(fraction, exponent - 129);
    return (p[5] & 0x80) ? -v : v;
}

void PutReal48(std::uint8_t* p, long double v)
{
    std::memset(p, 0, 6);
    if (v == 0 || std::isnan(v))
        return;
    const bool negative = v < 0;
    int k = 0;
    const long double f = std::frexp(std::fabs(v), &k);  // |v| = f * 2^k, f in [0.5, 1)
    int exponent = k + 128;
    // The 39 bits below the leading 1, rounded half to even.
    long double scaled = (2 * f - 1) * std::ldexp(1.0L, 39);
    std::uint64_t mantissa = static_cast<std::uint64_t>(std::nearbyint(scaled));
    if (mantissa >> 39) {
        mantissa = 0;
        ++exponent;
    }
    if (exponent < 1)
        return;
    if (exponent > 255) {
        exponent = 255;
        mantissa = (std::uint64_t{1} << 39) - 1;
    }
    p[0] = static_cast<std::uint8_t>(exponent);
    for (int i = 0; i < 4; ++i)
        p[1 + i] = static_cast<std::uint8_t>(mantissa >> (8 * i));
    p[5] = static_cast<std::uint8_t>(((mantissa >> 32) & 0x7F) | (negative ? 0x80 : 0));
}

TSmallRect GetSmallRect(const std::uint8_t* p)
{
    return {GetI16LE(p), GetI16LE(p + 2), GetI16LE(p + 4), GetI16LE(p + 6)};
}

void PutSmallRect(std::uint8_t* p, const TSmallRect& r)
{
    PutI16LE(p, r.left);
    PutI16LE(p + 2, r.top);
    PutI16LE(p + 4, r.right);
    PutI16LE(p + 6, r.bottom);
}

float TPlotTextRec::State() const
{
    const std::uint32_t bits = static_cast<std::uint32_t>(I32(109));
    float v = 0;
    std::memcpy(&v, &bits, 4);
    return v;
}

void TPlotTextRec::SetState(float v)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    SetI32(109, static_cast<std::int32_t>(bits));
}

TPlotRec NewPlotRecord(std::int32_t number)
{
    const PreferencesRec& p = Preferences;
    const std::int16_t L = p.PlotLeft(), T = p.PlotTop(), W = p.PlotWidth(), H = p.PlotHeight();
    const std::int16_t h = kPlotTabHeight;
    TPlotRec plot;
    plot.FrameLeft = L;
    plot.FrameRight = static_cast<std::int16_t>(L + W);
    plot.FrameBottom = static_cast<std::int16_t>(T + H + h);
    plot.FrameTop = static_cast<std::int16_t>(T + h);
    TPlotSettingsRec& s = plot.Settings;
    s.SetFrame({L, static_cast<std::int16_t>(T + h), static_cast<std::int16_t>(L + W), static_cast<std::int16_t>(T + H + h)});
    plot.OldFrameRight = plot.FrameRight;
    plot.OldFrameBottom = plot.FrameBottom;
    for (int axis = 0; axis < 4; ++axis) {
        s.SetAxisColor(axis, p.AxisColor(axis));
        s.SetAxisStyle(axis, p.AxisStyle(axis));
        s.SetAxisFont(axis, p.AxisFont(axis));
        s.SetAxisFontSize(axis, p.AxisFontSize(axis));
    }
    s.SetBorderColor(p.BorderColor());
    s.SetThickBorder(p.ThickBorder());
    s.SetMajorTickLength(p.MajorTick());
    s.SetMinorTickLength(p.MinorTick());
    s.SetGridStyle(p.GridStyle());
    s.SetGridColor(p.GridColor());
    s.SetI16(55, 1);
    s.SetResolutionX(96);
    s.SetResolutionY(96);
    s.SetToolBarLeft(static_cast<std::int16_t>(L + 20));
    s.SetToolBarTop(static_cast<std::int16_t>(T + h));
    s.SetToolBarVisible(true);
    s.SetWindowWidth(static_cast<std::int16_t>(L + W + 80));
    s.SetWindowHeight(static_cast<std::int16_t>(T + H + h + 100));
    s.SetBandedLegend(true);
    plot.PlotNumber = number;
    plot.Title = "Plot " + std::to_string(number);
    return plot;
}

void DisposePlotRecords()
{
    PlotRecList.clear();
    CurrentPlotNo = 0;
}

void ResetPlots()
{
    if (DisposeAllPlots)
        DisposeAllPlots();
    DisposePlotRecords();
}

} // namespace kav

// Section 7 of a document: the plots with their curves, point and error
// arrays, text items, objects and settings, and the upgrades of older ones.
#include "documents/document_sections.h"

#include "documents/document_tables.h"
#include "plots/plot_records.h"
#include "runtime/arithmetic.h"
#include "runtime/display_names.h"
#include "runtime/error_state.h"

#include <algorithm>

namespace kav {
namespace {

// The stored curve as written: the reference fields say only whether what
// they point to exists.
void NormaliseCurveReferences(TCurveRec& c, bool last)
{
    // ReadOnePlot decides by 141 and 145 which error arrays to keep, so both must agree with the
    // arrays written. 180 is 1 on each curve but the plot's last. WritePlotsSection passes a copy,
    // because these fields are overwritten.
    c.SetI32(2, c.XValues.empty() ? 0 : 1);
    c.SetI32(6, c.YValues.empty() ? 0 : 1);
    c.SetI32(141, c.HasXErrors ? 1 : 0);
    c.SetI32(145, c.HasYErrors ? 1 : 0);
    c.SetI32(180, last ? 0 : 1);
    c.SetI32(204, 0);
}

void WriteReals(ByteWriter& out, const std::vector<real>& values, std::int32_t count)
{
    // Writes exactly count values, with a zero wherever the array is shorter: two values and a
    // count of 4 give two reals and two zeros. The reader takes its count from the curve record,
    // so a shorter run would shift everything after it.
    for (std::int32_t i = 0; i < count; ++i)
        out.Real80(static_cast<std::size_t>(i) < values.size() ? values[static_cast<std::size_t>(i)] : 0);
}

TPlotTextRec TitleItem(const std::string& title)
{
    TPlotTextRec t;
    t.SetText(title);
    t.SetLegendSymbol(TPlotTextRec::kTitleItemMark);
    return t;
}

} // namespace

void WritePlotsSection(DocumentWriteContext& c)
{
    const bool older = c.olderFormat;
    const std::size_t curveSize = older ? TCurveRec::kOlderSize : TCurveRec::kSize;
    c.out.CountI16(static_cast<std::int16_t>(PlotRecList.size()));
    for (TPlotRec& plot : PlotRecList) {
        // A curve with error bars takes two entries, so three curves of which one has error bars
        // give 4. ReadOnePlot counts the same way and steps twice for such a curve.
        std::int16_t entries = 0;
        for (const TCurveRec& curve : plot.Curves)
            entries = static_cast<std::int16_t>(entries + (curve.HasErrorBarEntry() ? 2 : 1));
        c.out.CountI16(entries);
        // For a plot without curves the zero count is all that is stored; ReadOnePlot then adds no
        // plot and goes on to the next one.
        if (entries == 0)
            continue;
        for (std::size_t k = 0; k < plot.Curves.size(); ++k) {
            // The references and the point count are changed on this copy only, so saving leaves
            // the plot in memory as it was.
            TCurveRec curve = plot.Curves[k];
            NormaliseCurveReferences(curve, k + 1 == plot.Curves.size());
            // Counts beyond 16 bits stand in the curve's reserved area; the
            // older layout has none and keeps the first 32767 points.
            std::int32_t n = std::max<std::int32_t>(curve.PointCount(), 0);
            // The count in the record must be cut together with n: with 40000 points both become
            // 32767, and the arrays below are written with that many values.
            if (older && n > 32767) {
                n = 32767;
                curve.SetPointCount(n);
            }
            if (!older)
                c.out.CountI32(static_cast<std::int32_t>(TCurveRec::kSize));
            c.out.Record(curve, curveSize);
            WriteReals(c.out, curve.XValues, n);
            WriteReals(c.out, curve.YValues, n);
            if (curve.HasErrorBarEntry()) {
                // The error bars follow as a second record of the same curve, with the negated
                // number and neither line nor symbol. It has no size in front even in the newer
                // layout, so the reader reuses the size of the first record.
                TCurveRec copy = curve;
                copy.SetCurveNumber(static_cast<std::int16_t>(-curve.CurveNumber()));
                copy.SetLineStyle(0);
                copy.SetSymbol(0);
                c.out.Record(copy, curveSize);
                // Both error arrays are written even when only one exists; the missing one becomes
                // n zeros. This keeps the layout fixed, and the flags at 141 and 145 tell the
                // reader which to ignore.
                WriteReals(c.out, curve.HasXErrors ? curve.XErrors : std::vector<real>{}, n);
                WriteReals(c.out, curve.HasYErrors ? curve.YErrors : std::vector<real>{}, n);
            }
        }
        const std::size_t textSize = older ? TPlotTextRec::kOlderSize : TPlotTextRec::kSize;
        // The extra one is the title, which travels as a last text item with its own mark. Five
        // text items therefore give a count of 6.
        c.out.CountI16(static_cast<std::int16_t>(plot.TextItemList.size() + 1));
        for (TPlotTextRec item : plot.TextItemList) {
            item.SetI32(89, 0);  // the cached font
            c.out.Record(item, textSize);
        }
        c.out.Record(TitleItem(plot.Title), textSize);
        c.out.CountI16(static_cast<std::int16_t>(plot.ObjectItemList.size()));
        for (const TObjectItemRec& object : plot.ObjectItemList)
            c.out.Record(object, older ? TObjectItemRec::kOlderSize : TObjectItemRec::kSize);
        TPlotSettingsRec settings = plot.Settings;
        settings.SetI32(73, 0);  // the first curve's reference
        if (older) {
            c.out.Record(settings, TPlotSettingsRec::kOlderSize);
        } else {
            c.out.CountI32(static_cast<std::int32_t>(TPlotSettingsRec::kSize));
            c.out.Record(settings);
        }
    }
}

namespace {

// Reads count reals (count 6-byte reals and count skipped 4-byte values in
// the oldest documents).
bool ReadPointArray(DocumentReadContext& c, std::int32_t count, bool oldest, std::vector<real>* into)
{
    // Both layouts take 10 bytes a point.
    if (!c.Expect(count, 10))
        return false;
    // The size check above comes before this allocation, so a damaged count is refused first. With
    // a null target the values are still read, to leave the position after the array.
    if (into)
        into->assign(static_cast<std::size_t>(count), 0);
    if (oldest) {
        // The 6-byte reals stand together, followed by all the 4-byte values: 100 points are 600
        // bytes read and 400 skipped.
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(count) * 6);
        c.in.Bytes(raw.data(), raw.size());
        c.in.Skip(static_cast<std::size_t>(count) * 4);
        if (into)
            for (std::int32_t i = 0; i < count; ++i)
                (*into)[static_cast<std::size_t>(i)] = GetReal48(raw.data() + 6 * static_cast<std::size_t>(i));
        return !c.in.Failed();
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const real v = c.in.Real80();
        if (into)
            (*into)[static_cast<std::size_t>(i)] = v;
    }
    return !c.in.Failed();
}

// Reads a stored record whose size the file gives (from 5.5 on): at most
// the record's bytes are kept, the rest of a longer one skipped.
template <std::size_t N>
bool ReadSizedRecord(DocumentReadContext& c, ByteRecord<N>& r, std::int32_t& size)
{
    // The size goes back to the caller because the record of the error bars has none of its own
    // and is read with this one.
    size = c.in.I32();
    if (!c.Expect(size, 1))
        return false;
    return c.in.Record(r, static_cast<std::size_t>(size));
}

void UpgradeCurve(DocumentReadContext& c, TCurveRec& curve, bool first)
{
    if (c.Below(4.896)) {
        curve.SetSymbolSize(6);
        curve.SetSymbolEvery(1);
    }
    const int kind = curve.SourceTableKind();
    if (c.Below(5.5)) {
        // These documents get the first table of kind 1 or 2 if there is one, otherwise no table.
        // StoredTableCount must therefore already know the document's tables when the plots are
        // read.
        curve.SetSourceTableNumber(0);
        curve.SetI32(204, 0);
        if ((kind == 1 || kind == 2) && StoredTableCount(kind) > 0) {
            curve.SetSourceTableNumber(1);
            curve.SetI32(204, 1);
        }
        curve.SetU8(268, 0);
        curve.SetXAxis(1);
        curve.SetContourTableNumber(0);
        for (std::size_t off = 232; off < 268; ++off)
            curve.SetU8(off, 0);
        for (std::size_t off = 188; off < 204; ++off)
            curve.SetU8(off, 0);
    }
    if (c.Below(6.04)) {
        curve.SetXAxis(1);
        curve.SetContourTableNumber(0);
        const real xi = curve.XIntervals(), yi = curve.YIntervals();
        // The step is derived from the number of intervals: 0 to 100 in 5 intervals gives 20. No
        // intervals give a step of 0 instead of a division by zero.
        curve.SetXStep(xi != 0 ? (curve.XMax() - curve.XMin()) / xi : 0);
        curve.SetYStep(yi != 0 ? (curve.YMax() - curve.YMin()) / yi : 0);
    } else {
        const std::int32_t position = curve.SourceTableNumber();
        // Table numbers run from 1 to the count of that kind, and a kind outside 1 to 4 has no
        // tables. Number 3 with two tables stored is therefore reset to 0, and 204 records whether
        // the table was found.
        const std::int32_t tables = (kind >= 1 && kind <= 4) ? StoredTableCount(kind) : 0;
        if (position < 1 || position > tables) {
            curve.SetSourceTableNumber(0);
            curve.SetI32(204, 0);
        } else {
            curve.SetI32(204, 1);
        }
    }
    if (c.Below(3.41))
        curve.SetYAxis(first ? 1 : 2);
    if (c.Below(3.2)) {
        curve.SetSourceTableKind(1);
        // The names come from the main module's variables by column number. Without a module, or
        // without a variable for the column, the name stays as it was read.
        if (MainModule) {
            if (const TVariableRec* v = MainModule->Variable(curve.XColumn()))
                curve.SetXName(v->name);
            if (const TVariableRec* v = MainModule->Variable(curve.YColumn()))
                curve.SetYName(v->name);
        }
    }
    if (c.Below(4.04)) {
        static const std::uint8_t kMinus999_9[6] = {0x8A, 0x9A, 0x99, 0x99, 0xF9, 0xF9};
        for (std::size_t i = 0; i < 6; ++i)
            curve.SetU8(130 + i, kMinus999_9[i]);
    }
    if (c.Below(4.64)) {
        // ReadOnePlot looks at these two flags only after this upgrade, so a curve from such a
        // document gets no error arrays.
        curve.SetI32(141, 0);
        curve.SetI32(145, 0);
        curve.SetU8(139, 0);
        curve.SetU8(140, 0);
    }
}

void UpgradeTextItem(DocumentReadContext& c, TPlotTextRec& t, int index, const TPlotRec& plot)
{
    if (c.Below(5.5)) {
        for (std::size_t off = 122; off < 152; ++off)
            t.SetU8(off, 0);
    }
    if (c.Below(6.005)) {
        t.SetVariableNumber(0);
        t.SetShowVarName(true);
        t.SetShowVarUnits(true);
        t.SetAutoUpdateValue(false);
    }
    if (!c.hadKindLetter) {
        // Without a kind letter the size, colour, style and position are all replaced. From the
        // fourth item on the places step diagonally: index 3 gives x 175 and y 135. The index does
        // not count a title item.
        t.SetSize(12);
        t.SetColor(1);
        t.SetStyle(1);
        t.SetI16(85, 999);
        t.SetI16(87, 999);
        std::int16_t x, y;
        switch (index) {
        case 0: x = 240, y = 280; break;
        case 1: x = 40, y = 140; break;
        case 2: x = 440, y = 140; break;
        default:
            x = static_cast<std::int16_t>(25 * index + 100);
            y = static_cast<std::int16_t>(25 * index + 60);
        }
        t.SetI16(81, x);
        t.SetI16(83, y);
    }
    t.SetI32(89, 0);
    t.SetU8(120, 0);
    t.SetU8(121, 0);
    // The first two items are the axis labels, the third one right of the
    // frame the right axis's label: never opaque.
    if (index < 2 || (index == 2 && t.I16(81) > plot.Settings.Frame().right))
        t.SetOpaque(false);
    // Must stay after the default positions above, which need the same shift: the first item's y
    // of 280 becomes 280 plus kPlotTabHeight. Objects and settings move by the same amount in
    // their own upgrades, which keeps the three aligned.
    if (c.Below(5.507)) {
        t.SetI16(83, static_cast<std::int16_t>(t.I16(83) + kPlotTabHeight));
        t.SetI16(87, static_cast<std::int16_t>(t.I16(87) + kPlotTabHeight));
    }
}

void UpgradeObject(DocumentReadContext& c, TObjectItemRec& o)
{
    // The rounding of a line has to be from 1 to 10. A stored 0 or 12 becomes 3, and documents
    // below 5.014 get 3 whatever they hold.
    if (o.ObjectKind() == okLine) {
        if (c.Below(5.014)) {
            o.SetRounding(3);
            o.SetSingleArrow(true);
        } else if (o.Rounding() < 1 || o.Rounding() > 10) {
            o.SetRounding(3);
        }
    }
    if (c.Below(5.042)) {
        // The old colour indexes at 63 and 3 must be converted before the two lines that clear
        // them.
        o.SetFillColor(StoredColorFromRGB(ColorIndexToColor(o.I16(63))));
        o.SetLineColor(StoredColorFromRGB(ColorIndexToColor(o.I16(3))));
        o.SetI16(63, 0);
        o.SetI16(3, 0);
    }
    if (c.Below(5.5))
        for (std::size_t off = 75; off < 115; ++off)
            o.SetU8(off, 0);
    if (c.Below(5.507)) {
        o.SetI16(7, static_cast<std::int16_t>(o.I16(7) + kPlotTabHeight));
        o.SetI16(11, static_cast<std::int16_t>(o.I16(11) + kPlotTabHeight));
    }
}

// Upgrades of the settings block, by offsets of the plot record (the
// settings start at record offset 8).
void UpgradeSettings(DocumentReadContext& c, TPlotRec& plot)
{
    TPlotSettingsRec& s = plot.Settings;
    // The helpers take offsets of the plot record and subtract 8, so offset 26 is byte 18 of the
    // settings. A smaller offset than 8 would wrap around.
    auto i16 = [&](std::size_t recordOffset) { return s.I16(recordOffset - 8); };
    auto setI16 = [&](std::size_t recordOffset, std::int16_t v) { s.SetI16(recordOffset - 8, v); };
    // The range includes both ends, unlike the loops in the other upgrades: 22 to 25 clears four
    // bytes.
    auto zero = [&](std::size_t from, std::size_t to) {
        for (std::size_t off = from; off <= to; ++off)
            s.SetU8(off - 8, 0);
    };
    if (c.Below(6.04))
        setI16(26, i16(28));
    // Has to run before the 4.882 step, which copies offset 10 to 75 and so takes over the shifted
    // value. A document below 4.882 goes through both.
    if (c.Below(5.507)) {
        setI16(10, static_cast<std::int16_t>(i16(10) + kPlotTabHeight));
        setI16(14, static_cast<std::int16_t>(i16(14) + kPlotTabHeight));
    }
    if (c.Below(4.882)) {
        s.SetU8(86 - 8, 1);
        setI16(73, static_cast<std::int16_t>(i16(12) + 50));
        setI16(75, i16(10));
    }
    if (c.Below(5.182))
        zero(22, 25);
    if (c.Below(5.5)) {
        zero(87, 89);
        zero(345, 348);
        zero(369, 376);
        zero(349, 364);
        zero(377, 428);
        setI16(367, 400);
        setI16(365, 300);
    }
    // ReadOnePlot names a plot after its substance only for a row above 0, so -1 also rules out
    // that title.
    if (c.Below(4.04))
        s.SetSubstanceRow(-1);
}

// Each later curve on an axis takes the scale of the first one on it.
void ShareAxes(TPlotRec& plot)
{
    // Indexed by the axis number, 1 or 2; element 0 stays unused. The pointers lead into
    // plot.Curves, so the loop must not add or remove curves.
    const TCurveRec* firstOnX[3] = {nullptr, nullptr, nullptr};
    const TCurveRec* firstOnY[3] = {nullptr, nullptr, nullptr};
    for (TCurveRec& curve : plot.Curves) {
        // The correction has to precede the lookups below, since an axis number of 3 would index
        // past the arrays.
        if (curve.XAxis() < 1 || curve.XAxis() > 2)
            curve.SetXAxis(1);
        if (curve.YAxis() < 1 || curve.YAxis() > 2)
            curve.SetYAxis(1);
        // X and Y are settled separately, so a curve may be the first on its Y axis and still
        // follow another on X. If the first curve on an axis runs from 0 to 100 and a later one
        // from 0 to 50, the later one becomes 0 to 100.
        const TCurveRec*& fx = firstOnX[curve.XAxis()];
        if (!fx) {
            fx = &curve;
        } else {
            curve.SetXMin(fx->XMin());
            curve.SetXMax(fx->XMax());
            curve.SetXStep(fx->XStep());
            curve.SetScaleDigits(0, fx->ScaleDigits(0));
            curve.SetScaleFormat(0, fx->ScaleFormat(0));
        }
        const TCurveRec*& fy = firstOnY[curve.YAxis()];
        if (!fy) {
            fy = &curve;
        } else {
            curve.SetYMin(fy->YMin());
            curve.SetYMax(fy->YMax());
            curve.SetYStep(fy->YStep());
            curve.SetScaleDigits(1, fy->ScaleDigits(1));
            curve.SetScaleFormat(1, fy->ScaleFormat(1));
        }
    }
}

// One plot; false when the section ends with it.
bool ReadOnePlot(DocumentReadContext& c, bool oldestLayout)
{
    const std::int16_t entries = c.in.I16();
    if (c.in.Failed())
        return false;
    if (entries == 0)
        return true;
    // Every entry takes at least the bytes of an older curve record.
    if (!c.Expect(entries, c.Below(5.5) ? TCurveRec::kOlderSize : 4))
        return false;
    // The number follows the plots kept so far, so plots stored without curves leave no gap. The
    // plot joins PlotRecList only at the end, and an early return drops it whole.
    TPlotRec plot = NewPlotRecord(static_cast<std::int32_t>(PlotRecList.size()) + 1);
    const bool oldPoints = c.Below(3.91) || !c.hadKindLetter;
    for (int e = 0; e < entries && !c.in.Failed(); ++e) {
        TCurveRec curve;
        std::int32_t size = 0;
        if (!c.Below(5.5)) {
            if (!ReadSizedRecord(c, curve, size))
                return false;
        } else {
            // Older documents store no size, so it follows from the version. It is kept for the
            // error bar record below.
            size = static_cast<std::int32_t>(c.Below(3.0) ? TCurveRec::kOldestSize : TCurveRec::kOlderSize);
            if (!c.in.Record(curve, static_cast<std::size_t>(size)))
                return false;
        }
        UpgradeCurve(c, curve, plot.Curves.empty());
        const std::int32_t n = curve.PointCount();
        // A negative count marks the document as damaged, and the input is failed as well so that
        // ReadPlotsSection stops.
        if (n < 0) {
            c.damaged = true;
            c.in.Fail();
            return false;
        }
        if (!ReadPointArray(c, n, oldPoints, &curve.XValues) || !ReadPointArray(c, n, oldPoints, &curve.YValues))
            return false;
        if (curve.HasErrorBarEntry()) {
            // This record repeats the curve and is read only to get past it; the flags below come
            // from the first record, after its upgrade. An array whose flag is 0 is passed over
            // with a null target.
            TCurveRec scratch;
            if (!c.Expect(size, 1) || !c.in.Record(scratch, static_cast<std::size_t>(size)))
                return false;
            curve.HasXErrors = curve.I32(141) != 0;
            curve.HasYErrors = curve.I32(145) != 0;
            if (!ReadPointArray(c, n, false, curve.HasXErrors ? &curve.XErrors : nullptr) ||
                !ReadPointArray(c, n, false, curve.HasYErrors ? &curve.YErrors : nullptr))
                return false;
            ++e;
        }
        plot.Curves.push_back(std::move(curve));
    }
    // Below 3.0 the reading ends here with a message, and the plot just read is not added.
    if (c.Below(3.0)) {
        LastDocumentMessage = 398;
        ShowMessageBox(LoadMessageText(398), 0, false);
        return false;
    }

    // Text items, the title item among them.
    const std::int16_t texts = c.in.I16();
    const std::size_t textSize = c.Below(5.5) ? TPlotTextRec::kOlderSize : TPlotTextRec::kSize;
    if (!c.Expect(texts, textSize))
        return false;
    bool named = false;
    for (int k = 0; k < texts; ++k) {
        TPlotTextRec t;
        c.in.Record(t, textSize);
        // The title item is taken out before the upgrade, so it neither shifts the index of the
        // others nor appears among the text items.
        if (t.LegendSymbol() == TPlotTextRec::kTitleItemMark) {
            plot.Title = t.Text();
            named = true;
            continue;
        }
        UpgradeTextItem(c, t, static_cast<int>(plot.TextItemList.size()), plot);
        plot.TextItemList.push_back(t);
    }

    if (c.version > 4.015) {
        const std::int16_t objects = c.in.I16();
        const std::size_t objectSize = c.Below(5.5) ? TObjectItemRec::kOlderSize : TObjectItemRec::kSize;
        if (!c.Expect(objects, objectSize))
            return false;
        for (int k = 0; k < objects; ++k) {
            TObjectItemRec o;
            c.in.Record(o, objectSize);
            UpgradeObject(c, o);
            plot.ObjectItemList.push_back(o);
        }
    }

    if (!c.Below(5.5)) {
        std::int32_t size = 0;
        if (!ReadSizedRecord(c, plot.Settings, size))
            return false;
    } else {
        const std::size_t size = oldestLayout ? TPlotSettingsRec::kOldestSize : TPlotSettingsRec::kOlderSize;
        if (!c.in.Record(plot.Settings, size))
            return false;
    }
    UpgradeSettings(c, plot);
    // Only an older document without a title item gets a made-up title: Y name "P" and X name "T"
    // give "P vs T". Without a source table the substance name is used, provided the row is above
    // 0 and the lookup is set.
    if (c.Below(5.5) && !named && !plot.Curves.empty()) {
        const TCurveRec& first = plot.Curves.front();
        if (first.SourceTableKind() > 0)
            plot.Title = first.YName() + " vs " + first.XName();
        else if (const std::string substance = plot.Settings.SubstanceRow() > 0 && SubstanceRowName
                                                   ? SubstanceRowName(plot.Settings.SubstanceRow())
                                                   : std::string();
                 !substance.empty())
            plot.Title = substance + " property plot";
    }
    if (plot.Title.size() > 80)
        plot.Title.resize(80);
    // Runs once all curves are upgraded, because the upgrades still change axis numbers and steps.
    ShareAxes(plot);
    PlotRecList.push_back(std::move(plot));
    return !c.in.Failed();
}

} // namespace

void ReadPlotsSection(DocumentReadContext& c)
{
    // The old plots go first, even if the reading then fails, and the numbering starts again at 1.
    DisposePlotRecords();
    // The oldest documents hold a single plot with no count in front, so reading a count here
    // would swallow its number of entries.
    if (c.Below(3.9) || !c.hadKindLetter) {
        ReadOnePlot(c, true);
    } else {
        const std::int16_t plots = c.in.I16();
        // Even a plot without curves takes 2 bytes, its count of entries.
        if (c.in.Failed() || !c.Expect(plots, 2))
            return;
        for (int p = 0; p < plots; ++p)
            if (!ReadOnePlot(c, false))
                break;
    }
    // The current plot is numbered from 1, and 0 stands for none.
    CurrentPlotNo = PlotRecList.empty() ? 0 : 1;
}

} // namespace kav

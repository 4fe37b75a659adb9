// Documents of older versions, made small and synthetic in the layout each
// version has: the tests of the reader's gates and the seeds of the
// document reader's fuzz corpus (kav_doc_seeds) build them alike.
#pragma once

#include "document_test_support.h"

#include "documents/byte_stream.h"
#include "properties/substance_table.h"

#include <functional>
#include <string>

namespace kav::testing {

// What the synthetic document holds, and how the version lays it out.
struct OldDocument {
    std::string header;  // the header string ("X4.5", or "4.3" without kind letter)
    // The gates compare this number while the reader sees only the header string, so the two must
    // agree; Version() sets both from one text.
    double v = 0;
    bool kindLetter = true;
    // A property plot of the substance of that row in place of the X-Y plot.
    std::int16_t propertyPlotRow = 0;

    // A version equal to the gate already gets the newer layout.
    bool Below(double gate) const { return v < gate; }

    // Sections follow one another without tags, so a field written under the wrong gate shifts all
    // that the reader takes after it.
    std::vector<std::uint8_t> Bytes() const
    {
        ByteWriter w;
        const auto h = EncodeDocumentHeader(header);
        w.Bytes(h.data(), h.size());
        const std::string text = "a = 1";
        // The length counts the closing NUL: 5 characters give 6.
        w.I32(static_cast<std::int32_t>(text.size() + 1));
        w.Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        w.U8(0);

        TUnitSystemRec units = FactoryUnitSystem();
        w.Record(units);
        w.Record(FactoryStopCriteria());
        TDefaultVarInfoTable defaults = FactoryDefaultVarInfoTable();
        // Neither value is what the 3.1 case expects back (automatic format, InfinityValue), so
        // the check shows that the reader replaced them.
        defaults.Entry(1).SetDisplayFormat(dvFixed);
        defaults.Entry(1).SetUpper(9.5E+98L);
        const auto table = defaults.ToBytes();
        w.Bytes(table.data(), table.size());

        // One variable A with old-style limits and no display style.
        w.I16(1);
        TVariableRec a;
        a.name = "A";
        a.value = 1;
        a.guess = 2;
        a.lowerLimit = -9.5E+98L;
        a.upperLimit = 9.5E+98L;
        a.displayStyle = 0;
        const StoredVariable b = EncodeStoredVariable(a);
        // The older record is the same one cut four bytes short.
        w.Bytes(b.data(), Below(3.2) ? 118 : 122);

        // Tables: none.
        if (Below(5.5)) {
            w.I16(0);
            w.I16(0);
            if (!Below(3.2))
                w.I16(0);
        } else {
            for (int k = 0; k < 5; ++k)
                w.I32(0);
        }

        WritePlot(w);
        w.Record(ResetMinMaxSettings());
        WriteLayout(w);

        if (!Below(3.51)) {
            w.I32(0);  // no picture
            // Version 4.0 stops after the empty picture; 4.5 goes on to the items.
            if (!Below(4.06999)) {
                TDiagramTextRec calc = DefaultCalculateButton(0);
                TDiagramTextRec label = NewDiagramTextItem(dtLabel, 0);
                // Four characters, with a real backslash and n: the 4.5 case expects them folded
                // to a single backslash, the 6.1 case unchanged.
                label.SetText("a\\nb");
                // The index and the RGB values disagree on purpose: 4.5 must give red text on
                // white, 5.2 the blue text and green fill stored below.
                label.SetColourIndex(2);
                PutI32LE(label.bytes.data() + 27, static_cast<std::int32_t>(StoredColorFromRGB(0x00FF00)));
                PutI32LE(label.bytes.data() + 31, static_cast<std::int32_t>(StoredColorFromRGB(0x0000FF)));
                w.I16(static_cast<std::int16_t>(Below(4.81) ? 1 : 2));
                if (!Below(4.81))
                    WriteRecord(w, calc);
                WriteRecord(w, label);
            }
        }
        if (!Below(4.42)) {
            w.I32(1);
            w.U8(0);
        }
        if (!Below(4.43)) {
            w.I16(1);
            TObjectItemRec line;
            line.SetObjectKind(okLine);
            line.SetRounding(20);
            line.SetI16(3, 2);  // red by the older colour index
            // Byte 90 lies beyond the 67 bytes kept before 5.5, so 4.5 reads 0 there and 5.5 reads
            // 0x55.
            line.SetU8(90, 0x55);
            w.Record(line, Below(5.5) ? 67 : 115);
        }
        if (!Below(4.6))
            w.I16(0);
        if (!Below(4.617)) {
            w.I32(30);
            TUncertaintySettingsRec u = ResetUncertaintySettings();
            // The 5.0 case expects the 7 to stay here; the 5.2 case expects it in checkInterval
            // and 0 here.
            u.SetI32(572, 7);
            w.Record(u);
            w.I32(0);
            w.I32(0);
        }
        if (!Below(5.042))
            w.I32(0);
        return w.bytes;
    }

    static void WriteRecord(ByteWriter& w, const TDiagramTextRec& r)
    {
        // The fixed 75 bytes, then only as much text as is used: the 4-character label takes 5
        // more bytes.
        w.Record(r, 75);
        w.Bytes(r.bytes.data() + 75, static_cast<std::size_t>(r.TextLength()) + 1);
    }

    void WritePlot(ByteWriter& w) const
    {
        // A document without kind letter has the single-plot layout whatever its number, as 4.3
        // shows.
        const bool onePlot = Below(3.9) || !kindLetter;
        if (!onePlot)
            w.I16(1);
        w.I16(1);  // one curve
        TCurveRec curve;
        curve.SetPointCount(2);
        curve.SetSourceTableKind(propertyPlotRow > 0 ? -1 : 1);
        curve.SetXColumn(1);
        curve.SetYColumn(1);
        curve.SetXMin(0);
        curve.SetXMax(10);
        curve.SetXIntervals(5);
        curve.SetYMin(0);
        curve.SetYMax(4);
        curve.SetYIntervals(2);
        curve.SetSymbolSize(9);
        // Differs from variable A, so 3.1, which names the curve by its column, gives "A" while
        // 3.3 keeps "B".
        curve.SetYName("B");
        curve.SetXName("A");
        if (!Below(5.5))
            w.I32(524);
        w.Record(curve, Below(3.0) ? 509 : Below(5.5) ? 180 : 524);
        for (int array = 0; array < 2; ++array)
            if (Below(3.91) || !kindLetter) {
                // Two 6-byte reals and 8 zero bytes fill 20 bytes, the room of two 80-bit values.
                // Either way X is 0.5, 1.5 and Y is 10.5, 11.5.
                for (int i = 0; i < 2; ++i) {
                    std::uint8_t r48[6];
                    PutReal48(r48, array * 10 + i + 0.5L);
                    w.Bytes(r48, 6);
                }
                w.Zeros(8);
            } else {
                w.Real80(array * 10 + 0.5L);
                w.Real80(array * 10 + 1.5L);
            }
        if (Below(3.0))
            return;
        w.I16(1);
        TPlotTextRec text;
        text.SetText("label");
        text.SetOpaque(true);
        w.Record(text, Below(5.5) ? 122 : 152);
        if (v > 4.015)
            w.I16(0);
        TPlotSettingsRec s;
        s.SetFrame({40, 20, 340, 220});
        // The 5.5 case expects this 5 as the white background, the 6.1 case 0.
        s.SetAxisColor(0, 5);
        if (propertyPlotRow > 0)
            s.SetSubstanceRow(propertyPlotRow);
        if (!Below(5.5))
            w.I32(421);
        w.Record(s, onePlot ? 77 : Below(5.5) ? 79 : 421);
    }

    void WriteLayout(ByteWriter& w) const
    {
        // The count itself is stored only from 3.9; earlier versions imply 18 or 9 records.
        int count = 9;
        if (Below(3.2))
            count = 18;
        else if (!Below(3.9))
            w.I16(9);
        for (int k = 1; k <= count; ++k) {
            ByteRecord<19> r;
            PutSmallRect(r.bytes.data(), {104, 142, 504, 442});
            r.SetU8(8, k == 1 ? 1 : 0);
            r.SetI32(13, k == 1 ? 1 : 0);
            w.Record(r);
        }
        w.I16(1);
    }
};

inline OldDocument Version(const std::string& text, bool kindLetter = true)
{
    OldDocument d;
    d.header = (kindLetter ? "X" : "") + text;
    // The header test expects parsed versions slightly above the printed number, 4.3 as 4.3001;
    // the bias keeps v above its own gate too.
    d.v = std::stod(text) + kVersionBias;
    d.kindLetter = kindLetter;
    return d;
}

} // namespace kav::testing

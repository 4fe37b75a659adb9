// Property plots drawn as the plot window draws them, offscreen: the T-s and
// P-h diagrams of Steam_IAPWS, the P-h diagram of R134a, the T-s diagram of
// Air and the psychrometric chart of AirH2O, each made by the property-plot
// dialog's OK from its default lines and written under test-artifacts.
#include "ui_test_support.h"

#include "plots/ui/plot_form.h"
#include "plots/ui/property_plot_dlg.h"
#include "shell/command_hooks.h"
#include "shell/ui/main_window.h"
#include "shell/ui/startup.h"
#include "tables/table_model.h"

#include "platform/testing/fakes.h"
#include "plots/plot_draw.h"
#include "plots/plot_window.h"
#include "plots/property_plot.h"
#include "properties/plot_curves.h"
#include "properties/substance_table.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "shell/engine_parts.h"
#include "variables/unit_system.h"
#include "windows/recording_canvas.h"
#include "windows/ui/painter_canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <QFontMetricsF>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kav {
namespace {

QString ArtifactPath(const QString& name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../test-artifacts"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name);
}

// The corners of a label as the plot draws it (Liberation Sans at the item's
// size, turned about its top-left corner, vertical text about its bottom-left).
std::array<QPointF, 4> LabelCorners(const TPlotTextRec& t)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(t.Size() * 96 / 72);
    const QFontMetricsF m(font);
    const qreal w = m.horizontalAdvance(QString::fromLatin1(t.Text().c_str())), h = m.height();
    const TSmallRect b = t.Bounds();
    qreal a = 0, ox = b.left, oy = b.top;
    if (t.Orientation() == 1) {
        a = 90;
        oy = b.bottom;
    } else if (t.Orientation() == 2) {
        a = t.Angle();
        if (a < 0)
            ox += h;
    }
    const qreal r = a * 3.14159265358979 / 180;
    const QPointF u(std::cos(r), -std::sin(r)), v(std::sin(r), std::cos(r));
    const QPointF o(ox, oy);
    return {o, o + w * u, o + w * u + h * v, o + h * v};
}

// Whether two labels cover each other by more than a pixel (separating axes).
bool LabelsMeet(const std::array<QPointF, 4>& a, const std::array<QPointF, 4>& b)
{
    for (const auto* q : {&a, &b})
        for (int i = 0; i < 4; ++i) {
            const QPointF e = (*q)[(i + 1) % 4] - (*q)[i];
            const QPointF n(-e.y(), e.x());
            const qreal len = std::hypot(n.x(), n.y());
            qreal minA = 1e30, maxA = -1e30, minB = 1e30, maxB = -1e30;
            for (const QPointF& c : a) {
                minA = std::min(minA, QPointF::dotProduct(n, c) / len);
                maxA = std::max(maxA, QPointF::dotProduct(n, c) / len);
            }
            for (const QPointF& c : b) {
                minB = std::min(minB, QPointF::dotProduct(n, c) / len);
                maxB = std::max(maxB, QPointF::dotProduct(n, c) / len);
            }
            if (maxA <= minB + 1 || maxB <= minA + 1)
                return false;
        }
    return true;
}

// Whether a segment passes through a convex quadrilateral (its corners in
// order), its edges drawn in by a pixel for the smoothing of the text (or by
// the inset given).
bool SegmentCrossesBox(QPointF a, QPointF b, const std::array<QPointF, 4>& box, qreal inset = 1.5)
{
    QPointF centre(0, 0);
    for (const QPointF& q : box)
        centre += q / 4;
    std::array<QPointF, 4> inner;
    for (std::size_t i = 0; i < 4; ++i) {
        const QPointF d = centre - box[i];
        const qreal l = std::hypot(d.x(), d.y());
        inner[i] = box[i] + (l > inset ? d * (inset / l) : QPointF());
    }
    auto cross = [](QPointF o, QPointF p, QPointF q) { return (p.x() - o.x()) * (q.y() - o.y()) - (p.y() - o.y()) * (q.x() - o.x()); };
    auto inside = [&](QPointF p) {
        int sign = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const qreal c = cross(inner[i], inner[(i + 1) % 4], p);
            const int s = c > 0 ? 1 : c < 0 ? -1 : 0;
            if (s != 0 && sign != 0 && s != sign)
                return false;
            if (s != 0)
                sign = s;
        }
        return true;
    };
    if (inside(a) || inside(b))
        return true;
    for (std::size_t i = 0; i < 4; ++i) {
        const QPointF c = inner[i], d = inner[(i + 1) % 4];
        const qreal d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
        if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
            return true;
    }
    return false;
}

// How far a label's box lies from a line (its points in pixels): 0 where the
// line passes through it.
qreal DistanceToBox(const std::vector<QPointF>& line, const std::array<QPointF, 4>& box)
{
    auto toSegment = [](QPointF p, QPointF a, QPointF b) {
        const QPointF d = b - a;
        const qreal l2 = QPointF::dotProduct(d, d);
        const qreal t = l2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / l2, 0.0, 1.0) : 0.0;
        const QPointF q = a + t * d - p;
        return std::hypot(q.x(), q.y());
    };
    qreal best = 1e30;
    for (std::size_t k = 0; k < line.size(); ++k) {
        const QPointF a = line[k], b = k + 1 < line.size() ? line[k + 1] : line[k];
        if (SegmentCrossesBox(a, b, box, 0))
            return 0;
        for (std::size_t i = 0; i < 4; ++i) {
            best = std::min(best, toSegment(box[i], a, b));
            best = std::min(best, toSegment(a, box[i], box[(i + 1) % 4]));
        }
    }
    return best;
}

// Whether the box lies wholly past one end of the line, on its way on.
bool BeyondAnEnd(const std::vector<QPointF>& line, const std::array<QPointF, 4>& box)
{
    if (line.size() < 2)
        return false;
    auto past = [&box](QPointF end, QPointF before) {
        const QPointF d = end - before;
        return std::all_of(box.begin(), box.end(), [&](const QPointF& q) { return QPointF::dotProduct(q - end, d) > 0; });
    };
    return past(line.back(), line[line.size() - 2]) || past(line.front(), line[1]);
}

// The room a label of the size w x h has on a line (its points in pixels):
// the longest stretch of the line along which a strip of the label's height,
// centred on the line or beside it a pixel off on either side, stays inside
// the frame and crosses no label and no other line, where a centred strip may
// cross lines of the line's own family. True where that stretch is as long
// as the label.
bool HasRoom(const std::vector<QPointF>& line, qreal w, qreal h, const TSmallRect& frame,
             const std::vector<const std::vector<QPointF>*>& others,
             const std::vector<const std::vector<QPointF>*>& family,
             const std::vector<std::array<QPointF, 4>>& labels, qreal* longest = nullptr)
{
    qreal best = 0;
    for (const auto& [near, far] : {std::pair<qreal, qreal>{-h / 2, h / 2}, {1, h + 1}, {-h - 1, -1}}) {
        const bool centred = near < 0 && far > 0;
        qreal run = 0;
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            const QPointF a = line[i], b = line[i + 1];
            const qreal length = std::hypot(b.x() - a.x(), b.y() - a.y());
            if (length == 0)
                continue;
            const QPointF d = (b - a) / length, n(-d.y(), d.x());
            for (qreal t = 0; t + 1 <= length; t += 1) {
                const QPointF p = a + d * t;
                const std::array<QPointF, 4> strip{p + n * near, p + d + n * near, p + d + n * far, p + n * far};
                bool clear = std::all_of(strip.begin(), strip.end(), [&frame](QPointF q) {
                    return q.x() > frame.left && q.x() < frame.right && q.y() > frame.top && q.y() < frame.bottom;
                });
                for (const std::vector<QPointF>* other : others)
                    for (std::size_t k = 0; clear && k + 1 < other->size(); ++k)
                        clear = !SegmentCrossesBox((*other)[k], (*other)[k + 1], strip, 0);
                for (const std::vector<QPointF>* other : family)
                    for (std::size_t k = 0; clear && !centred && k + 1 < other->size(); ++k)
                        clear = !SegmentCrossesBox((*other)[k], (*other)[k + 1], strip, 0);
                for (const std::array<QPointF, 4>& label : labels)
                    clear = clear && !LabelsMeet(label, strip);
                run = clear ? run + 1 : 0;
                best = std::max(best, run);
            }
        }
    }
    if (longest)
        *longest = best;
    return best >= w;
}

// The grey level of a colour as a person sees it (0 black .. 255 white).
int Lightness(RGBColor c)
{
    return (299 * static_cast<int>((c >> 16) & 255) + 587 * static_cast<int>((c >> 8) & 255) +
            114 * static_cast<int>(c & 255)) /
           1000;
}

// The current plot as its picture copy draws it, at twice the screen size.
QImage Render()
{
    const CanvasRect extent = PlotWindow().PictureExtent();
    // Room on the right for a colour-band legend, which the extent leaves out.
    QImage image(2 * (extent.right - extent.left) + 200, 2 * (extent.bottom - extent.top) + 40,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    PainterCanvas canvas(painter);
    PlotDrawState state;
    state.PlotScale = 2;
    state.CopyingPlot = true;
    state.CopyingBitmap = true;
    state.BitmapMode = true;
    PlotWindow().DrawPicture(canvas, state);
    painter.end();
    return image;
}

class PropertyPlotsTest : public ::testing::Test {
protected:
    platform::testing::FakeServices fakes;

    void SetUp() override
    {
        testing::App();
        testing::ResetProgramState();
        InstallEngineParts();
        saved_ = UnitSystem;
        PlotWindow().DisposeAll();
        PropPlotLast = {};
        MeasureDefaultFont();
    }
    void TearDown() override
    {
        PlotWindow().DisposeAll();
        UnitSystem = saved_;
        PropPlotLast = {};
    }

    // OK on the dialog opened for the fluid and type, with its default lines.
    static PropPlotOutcome Make(PropertyPlotDialog& d, const char* fluid, std::uint8_t type)
    {
        d.FormCreate();
        d.FormActivate();
        const std::int32_t row = FindSubstanceRow(SubstanceKey(fluid));
        d.ListIndex = SubstanceTable[static_cast<std::size_t>(row)].AlphaRank - 1;
        d.ListBox1Click();
        if (type != pptPsychrometric)
            d.TypeClick(type);
        return d.OKBtnClick();
    }

    TUnitSystemRec saved_;
};

TEST_F(PropertyPlotsTest, TheDiagramsEngineersDrawCyclesOn)
{
    struct Case {
        const char* fluid;
        std::uint8_t type;
        TUnitSystemRec units;
        const char* file;
        const char* title;
    };
    TUnitSystemRec si = FactoryUnitSystem();  // C, kPa
    TUnitSystemRec siBar = si;
    siBar.SetBarOrAtm(true);
    TUnitSystemRec siK = si;
    siK.SetAbsoluteTemperature(true);
    const Case cases[] = {
        {"Steam_IAPWS", pptTs, siBar, "property_plot_steam_iapws_ts.png", "T-s: Steam_IAPWS"},
        // In kPa, the program's own unit (the labels of 12000 and 3500 kPa).
        {"Steam_IAPWS", pptTs, si, "property_plot_steam_iapws_ts_kpa.png", "T-s: Steam_IAPWS"},
        {"R134a", pptPh, si, "property_plot_r134a_ph_kpa.png", "P-h: R134a"},
        {"Steam_IAPWS", pptPh, siBar, "property_plot_steam_iapws_ph.png", "P-h: Steam_IAPWS"},
        {"R134a", pptPh, siBar, "property_plot_r134a_ph.png", "P-h: R134a"},
        {"Air", pptTs, siK, "property_plot_air_ts.png", "T-s: Air"},
        {"AirH2O", pptPsychrometric, si, "property_plot_airh2o_psychrometric.png", "Psychrometric Plot"},
    };
    // The same diagrams on a plot half as large again: every line has room.
    const PreferencesRec usual = Preferences;
    for (int pass = 0; pass < 2; ++pass)
    for (const Case& c : cases) {
        Preferences = usual;
        if (pass == 1) {
            Preferences.SetI16(PreferencesRec::kPlotWidth, static_cast<std::int16_t>(usual.PlotWidth() * 3 / 2));
            Preferences.SetI16(PreferencesRec::kPlotHeight, static_cast<std::int16_t>(usual.PlotHeight() * 3 / 2));
        }
        SCOPED_TRACE(pass == 0 ? "usual size" : "larger");
        UnitSystem = c.units;
        PropertyPlotDialog d;
        const PropPlotOutcome out = Make(d, c.fluid, c.type);
        ASSERT_TRUE(out.plotMade) << c.fluid;
        ASSERT_GE(CurrentPlotNo, 1);
        TPlotRec& plot = PlotRecList[static_cast<std::size_t>(CurrentPlotNo - 1)];
        EXPECT_EQ(plot.Title, c.title);
        EXPECT_GE(plot.Curves.size(), 5u) << c.fluid;
        const QImage image = Render();

        QString file = QString::fromLatin1(c.file);
        if (pass == 1)
            file.replace(QStringLiteral(".png"), QStringLiteral("_larger.png"));
        EXPECT_TRUE(image.save(ArtifactPath(file)));

        // The labels of the lines (plain, size 9) can all be read: none lies
        // on another.
        std::vector<const TPlotTextRec*> labels;
        for (const TPlotTextRec& t : plot.TextItemList)
            if (t.Size() == 9 && t.Style() == 0)
                labels.push_back(&t);
        for (std::size_t i = 0; i < labels.size(); ++i)
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(LabelsMeet(LabelCorners(*labels[i]), LabelCorners(*labels[j])))
                    << c.file << ": '" << labels[i]->Text() << "' and '" << labels[j]->Text() << "'";

        // Every line of constant property or quality that has room for its
        // label has one. On the usual size the lines below have none: the
        // labels made before them (of the isobars across the isochore, of
        // the neighbouring isentropes) fill the stretches clear of other
        // kinds of lines, and the steam's quality lines 0.2 and 0.4 are
        // crossed by isochores and isobars closer than their labels are
        // long (a label beyond their ends would stand at the critical point,
        // where every quality line ends); on the larger plot every line but
        // the steam's 0.2 (its isochores as close) has its label.
        const TCurveRec& first = plot.Curves.front();
        const TSmallRect frame = plot.Settings.Frame();
        auto pixel = [&](int axis, real v) {
            real lo = axis == 1 ? first.XMin() : first.YMin(), hi = axis == 1 ? first.XMax() : first.YMax();
            if (first.LogScale(axis - 1)) {
                v = std::log10(v);
                lo = std::log10(lo);
                hi = std::log10(hi);
            }
            return axis == 1 ? frame.left + static_cast<double>((v - lo) / (hi - lo) * (frame.right - frame.left))
                             : frame.bottom + static_cast<double>((v - lo) / (hi - lo) * (frame.top - frame.bottom));
        };
        std::vector<std::vector<QPointF>> pixels;
        for (const TCurveRec& curve : plot.Curves) {
            std::vector<QPointF>& line = pixels.emplace_back();
            for (std::size_t i = 0; i < curve.XValues.size(); ++i)
                line.emplace_back(pixel(1, curve.XValues[i]), pixel(2, curve.YValues[i]));
        }
        std::vector<std::array<QPointF, 4>> boxes;
        for (const TPlotTextRec* label : labels)
            boxes.push_back(LabelCorners(*label));
        // The second group's units ride on one of its labels (the
        // psychrometric chart's relative humidities have none).
        if (c.type != pptPsychrometric) {
            int unitLabels = 0;
            for (const TPlotTextRec* label : labels) {
                const std::string text = label->Text();
                char* rest = nullptr;
                std::strtod(text.c_str(), &rest);
                if (label->Color() == 12 && std::string(rest).find_first_not_of(' ') != std::string::npos)
                    ++unitLabels;
            }
            EXPECT_EQ(unitLabels, 1) << c.file << ": the units of the second group";
        }
        struct Unlabelled {
            const char* file;
            double value;
            bool larger = false;  // on the larger plot too
        };
        static constexpr Unlabelled withoutRoom[] = {{"property_plot_r134a_ph.png", 0.96},
                                                     {"property_plot_r134a_ph_kpa.png", 0.96},
                                                     {"property_plot_air_ts.png", 0.97},
                                                     {"property_plot_steam_iapws_ts.png", 0.2, true},
                                                     {"property_plot_steam_iapws_ts.png", 0.4},
                                                     {"property_plot_steam_iapws_ts_kpa.png", 0.2, true},
                                                     {"property_plot_steam_iapws_ts_kpa.png", 0.4}};
        for (std::size_t k = 0; k < plot.Curves.size(); ++k) {
            const TCurveRec& curve = plot.Curves[k];
            if (curve.LineValue() == -999)
                continue;  // the saturation lines
            const bool labelled = std::any_of(labels.begin(), labels.end(), [&curve](const TPlotTextRec* t) {
                const real v = std::strtold(t->Text().c_str(), nullptr);
                return std::abs(curve.LineValue() - v) <= 1e-6L * std::abs(v) + 1e-12L;
            });
            if (labelled)
                continue;
            const bool known = std::any_of(std::begin(withoutRoom), std::end(withoutRoom), [&](const Unlabelled& u) {
                return (pass == 0 || u.larger) && std::string(u.file) == c.file &&
                       std::abs(u.value - static_cast<double>(curve.LineValue())) < 1e-9;
            });
            EXPECT_TRUE(known) << c.file << ": the line of " << static_cast<double>(curve.LineValue()) << " has no label";
            // It has no room: its label, as drawn, is longer than any stretch
            // of it clear of other lines and labels. The label would carry
            // the units its family's labels carry (the shortest: a group's
            // units ride on one label).
            auto sameFamily = [&curve](const TCurveRec& other) {
                return other.SourceTableKind() == curve.SourceTableKind() && other.Color() == curve.Color();
            };
            std::string units;
            bool seen = false;
            for (const TPlotTextRec* label : labels) {
                const std::string text = label->Text();
                char* rest = nullptr;
                const real v = std::strtold(text.c_str(), &rest);
                const bool family = std::any_of(plot.Curves.begin(), plot.Curves.end(), [&](const TCurveRec& other) {
                    return sameFamily(other) && std::abs(other.LineValue() - v) <= 1e-6L * std::abs(v) + 1e-12L;
                });
                std::string suffix = text.substr(static_cast<std::size_t>(rest - text.c_str()));
                if (!suffix.empty() && suffix.back() == ' ')
                    suffix.pop_back();
                if (family && (!seen || suffix.size() < units.size())) {
                    units = suffix;
                    seen = true;
                }
            }
            TPlotTextRec would;
            would.SetText(" " + FormatValueText({nfAutomatic, 4, 0}, curve.LineValue()) + units + " ");
            would.SetSize(9);
            const std::array<QPointF, 4> box = LabelCorners(would);
            const qreal w = std::hypot(box[1].x() - box[0].x(), box[1].y() - box[0].y());
            const qreal h = std::hypot(box[3].x() - box[0].x(), box[3].y() - box[0].y());
            std::vector<const std::vector<QPointF>*> others, family;
            for (std::size_t j = 0; j < plot.Curves.size(); ++j)
                if (j != k)
                    (plot.Curves[j].SourceTableKind() == curve.SourceTableKind() && plot.Curves[j].Color() == curve.Color()
                         ? family
                         : others)
                        .push_back(&pixels[j]);
            qreal longest = 0;
            EXPECT_FALSE(HasRoom(pixels[k], w, h, frame, others, family, boxes, &longest))
                << c.file << ": the line of " << static_cast<double>(curve.LineValue()) << " has room for its label ("
                << w << " pixels long) over " << longest << " pixels but no label";
            std::printf("%s: the line of %g has no label: room for it over %.0f pixels, its label '%s' %.0f x %.0f pixels\n",
                        c.file, static_cast<double>(curve.LineValue()), static_cast<double>(longest),
                        QString::fromLatin1(would.Text().c_str()).toUtf8().constData(), w, h);
        }
        for (const TPlotTextRec* label : labels)
            EXPECT_LE(Lightness(ColorIndexToRGB(label->Color())), 128) << c.file << ": '" << label->Text() << "' is pale";

        // Each label stands on its own line, as dark as that line is drawn,
        // over no other line, inside the frame or wholly beside it.
        RecordingCanvas drawn;
        PlotWindow().Paint(drawn);
        std::vector<const RecordingCanvas::Shape*> lines;
        for (const RecordingCanvas::Shape& shape : drawn.shapes)
            if (shape.polyline && shape.points.size() >= 4)
                lines.push_back(&shape);
        for (const TPlotTextRec* label : labels) {
            const std::string text = label->Text();
            const real value = std::strtold(text.c_str(), nullptr);
            const TCurveRec* own = nullptr;
            // Its line has its colour; a quality line's (silver) has a black label.
            for (const TCurveRec& curve : plot.Curves)
                if ((curve.Color() == label->Color() || (curve.Color() == 14 && label->Color() == 0)) &&
                    std::abs(curve.LineValue() - value) <= 1e-6L * std::abs(value) + 1e-12L)
                    own = &curve;
            ASSERT_NE(own, nullptr) << c.file << ": '" << text << "'";
            const QPointF ownFirst(pixel(1, own->XValues.front()), pixel(2, own->YValues.front()));
            const QPointF ownLast(pixel(1, own->XValues.back()), pixel(2, own->YValues.back()));
            auto near = [](CanvasPoint p, QPointF q) { return std::abs(p.x - q.x()) <= 2 && std::abs(p.y - q.y()) <= 2; };
            const std::array<QPointF, 4> box = LabelCorners(*label);
            bool ownDrawn = false;
            for (const RecordingCanvas::Shape* line : lines) {
                if (near(line->points.front(), ownFirst) && near(line->points.back(), ownLast)) {
                    ownDrawn = true;
                    EXPECT_LE(Lightness(ColorIndexToRGB(label->Color())), Lightness(line->color))
                        << c.file << ": '" << text << "' is paler than its line";
                    continue;
                }
                // Where lines of one family run too close for a label clear
                // of them (the isentropes of a P-h diagram), a label turned
                // along its own line may lie over its neighbours of that family.
                bool sameFamily = false;
                for (const TCurveRec& curve : plot.Curves)
                    if (&curve != own && curve.SourceTableKind() == own->SourceTableKind() &&
                        curve.Color() == own->Color() &&
                        near(line->points.front(), QPointF(pixel(1, curve.XValues.front()), pixel(2, curve.YValues.front()))) &&
                        near(line->points.back(), QPointF(pixel(1, curve.XValues.back()), pixel(2, curve.YValues.back()))))
                        sameFamily = true;
                if (sameFamily && label->Orientation() == 2)
                    continue;
                for (std::size_t k = 0; k + 1 < line->points.size(); ++k) {
                    const QPointF a(line->points[k].x, line->points[k].y), b(line->points[k + 1].x, line->points[k + 1].y);
                    if (SegmentCrossesBox(a, b, box)) {
                        ADD_FAILURE() << c.file << ": '" << text << "' lies over another line";
                        break;
                    }
                }
            }
            EXPECT_TRUE(ownDrawn) << c.file << ": '" << text << "'";
            // On its line, a pixel beside it, or at one of its ends: never away from it.
            std::vector<QPointF> ownPixels;
            for (std::size_t i = 0; i < own->XValues.size(); ++i)
                ownPixels.emplace_back(pixel(1, own->XValues[i]), pixel(2, own->YValues[i]));
            const qreal away = DistanceToBox(ownPixels, box);
            EXPECT_LE(away, 8.0) << c.file << ": '" << text << "' stands " << away << " pixels away from its line";
            // The quality lines end together at the critical point: a label
            // beyond their end there is any of theirs.
            if (own->SourceTableKind() % 10 == -4) {
                EXPECT_FALSE(BeyondAnEnd(ownPixels, box)) << c.file << ": '" << text << "' stands beyond the end of its quality line";
                // Nor at the end where the quality lines meet.
                for (const QPointF end : {ownPixels.front(), ownPixels.back()}) {
                    bool met = false;
                    for (const TCurveRec& other : plot.Curves)
                        if (&other != own && other.SourceTableKind() == own->SourceTableKind() && !other.XValues.empty())
                            for (std::size_t i : {std::size_t{0}, other.XValues.size() - 1}) {
                                const QPointF q(pixel(1, other.XValues[i]), pixel(2, other.YValues[i]));
                                met = met || std::hypot(q.x() - end.x(), q.y() - end.y()) < 13;
                            }
                    if (met) {
                        EXPECT_GT(DistanceToBox({end}, box), 4.0)
                            << c.file << ": '" << text << "' stands where the quality lines meet";
                    }
                }
            }
            const bool inside = std::all_of(box.begin(), box.end(), [&](const QPointF& q) {
                return q.x() >= frame.left && q.x() <= frame.right && q.y() >= frame.top && q.y() <= frame.bottom;
            });
            const bool beside = std::all_of(box.begin(), box.end(), [&](const QPointF& q) {
                return q.x() >= frame.right && q.y() >= frame.top && q.y() <= frame.bottom;
            });
            EXPECT_TRUE(inside || beside) << c.file << ": '" << text << "' crosses the frame";
        }

        // The title is the substance's name as it stands, not a subscript.
        RecordingCanvas canvas;
        PlotDrawState state;
        state.Subscripts = true;
        PlotWindow().DrawPicture(canvas, state);
        if (c.type != pptPsychrometric) {
            EXPECT_TRUE(std::any_of(canvas.texts.begin(), canvas.texts.end(),
                                    [&c](const RecordingCanvas::Text& t) { return t.text == c.fluid; }))
                << c.fluid;
        }
    }
}

// A cycle overlaid on a property plot through a line label: the label
// moves along its own line clear of the cycle; the others stay.
TEST_F(PropertyPlotsTest, AnOverlayMovesTheLabelsItRunsThrough)
{
    TUnitSystemRec siBar = FactoryUnitSystem();
    siBar.SetBarOrAtm(true);
    UnitSystem = siBar;
    PropertyPlotDialog d;
    ASSERT_TRUE(Make(d, "R134a", pptPh).plotMade);
    const std::int32_t number = CurrentPlotNo;
    TPlotRec& plot = PlotRecList[static_cast<std::size_t>(number - 1)];
    const TPlotTextRec* isotherm = nullptr;
    for (const TPlotTextRec& t : plot.TextItemList)
        if (t.Size() == 9 && t.Text().find("45") != std::string::npos)
            isotherm = &t;
    ASSERT_NE(isotherm, nullptr);
    const std::string text = isotherm->Text();
    const std::array<QPointF, 4> box = LabelCorners(*isotherm);
    const QPointF centre = (box[0] + box[2]) / 2;
    // A level line through the label's middle, in the plot's units.
    const TCurveRec& first = plot.Curves.front();
    const TSmallRect frame = plot.Settings.Frame();
    auto value = [&](int axis, double pixel) {
        const bool log = first.LogScale(axis - 1);
        real lo = axis == 1 ? first.XMin() : first.YMin(), hi = axis == 1 ? first.XMax() : first.YMax();
        if (log) {
            lo = std::log10(lo);
            hi = std::log10(hi);
        }
        const real f = axis == 1 ? (pixel - frame.left) / (frame.right - frame.left)
                                 : (pixel - frame.bottom) / (frame.top - frame.bottom);
        const real v = lo + f * (hi - lo);
        return log ? std::pow(10.0L, v) : v;
    };
    TCurveRec cycle = first;
    cycle.SetSourceTableKind(1);
    cycle.SetColor(2);
    cycle.XValues = {value(1, centre.x() - 60), value(1, centre.x() + 60)};
    cycle.YValues = {value(2, centre.y()), value(2, centre.y())};
    cycle.SetPointCount(2);
    const std::size_t labels = plot.TextItemList.size();
    plot.Curves.push_back(cycle);
    EXPECT_GE(PlacePropertyLabelsAgain(number), 1);
    ASSERT_EQ(plot.TextItemList.size(), labels);
    const TPlotTextRec* moved = nullptr;
    for (const TPlotTextRec& t : plot.TextItemList)
        if (t.Text() == text)
            moved = &t;
    ASSERT_NE(moved, nullptr);
    const QPointF a(centre.x() - 60, centre.y()), b(centre.x() + 60, centre.y());
    EXPECT_FALSE(SegmentCrossesBox(a, b, LabelCorners(*moved))) << text;
    // Nothing more to move.
    EXPECT_EQ(PlacePropertyLabelsAgain(number), 0);
}

// The two dialogs in the running program: chosen, filled and confirmed as a
// person would, with their pictures and the plots they make.
class PlotDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::App();
        QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 9));
        testing::ResetProgramState();
        CommandHooks = ShellCommandHooks{};
        PropPlotLast = {};
        program = std::make_unique<KavProgram>();
        ASSERT_TRUE(program->Start({"/HIDE"}));
        main = program->MainWindow();
        main->showNormal();
        main->resize(1100, 800);
    }
    void TearDown() override
    {
        PlotWindow().DisposeAll();
        for (int k = tkParametric; k <= tkIntegral; ++k)
            DestroyTableWindow(k);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        program.reset();
        CommandHooks = ShellCommandHooks{};
        PropPlotLast = {};
        testing::ResetProgramState();
    }
    // A Lookup table of the rows given with the columns x, y and z (no values).
    static TTableWindow& XyzLookupTable(std::int32_t rows)
    {
        TableRowCounts[tkLookup] = rows;
        TableColumnCounts[tkLookup] = 3;
        CurrentTableKind = tkLookup;
        TTableWindow& w = *CreateTableWindow();
        const char* names[] = {"x", "y", "z"};
        for (int c = 0; c < 3; ++c)
            w.Columns()[static_cast<std::size_t>(c)]->Name = names[c];
        return w;
    }
    static QAction* Find(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions()) {
            QString caption = a->text();
            caption.remove(QLatin1Char('&'));
            if (caption == text)
                return a;
            if (a->menu())
                if (QAction* inner = Find(a->menu(), text))
                    return inner;
        }
        return nullptr;
    }

    testing::TemporaryUserFolders folders;
    std::unique_ptr<KavProgram> program;
    TKAV_D* main = nullptr;
};

TEST_F(PlotDialogsTest, APropertyPlotChosenInTheDialog)
{
    QAction* command = Find(main->Plots1, QStringLiteral("Property Plot"));
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isEnabled());

    TPropPlotDlg dialog(main);
    dialog.FormActivate();
    dialog.show();
    const auto steam = dialog.ListBox1->findItems(QStringLiteral("Steam_IAPWS"), Qt::MatchExactly);
    ASSERT_EQ(steam.size(), 1);
    dialog.ListBox1->setCurrentItem(steam.front());
    QTest::mouseClick(dialog.TypeButtons[pptPh], Qt::LeftButton);
    EXPECT_EQ(dialog.engine.PlotType, pptPh);
    EXPECT_TRUE(dialog.TypeButtons[pptTh]->isEnabled());
    EXPECT_EQ(dialog.Captions[0][1]->text(), QStringLiteral("T ="));
    EXPECT_EQ(dialog.UnitLabels[1][1]->text(), QStringLiteral(" [kJ/kg-K]"));
    // A press in the first group's caption strip clears its lines, a second sets them again.
    QTest::mouseClick(dialog.GroupBox1, Qt::LeftButton, Qt::NoModifier, QPoint(30, 4));
    EXPECT_FALSE(dialog.Boxes[0][1]->isChecked());
    EXPECT_TRUE(dialog.GroupBox1->title().startsWith(QStringLiteral(" [ ]")));
    QTest::mouseClick(dialog.GroupBox1, Qt::LeftButton, Qt::NoModifier, QPoint(30, 4));
    EXPECT_TRUE(dialog.Boxes[0][1]->isChecked());
    dialog.grab().save(ArtifactPath(QStringLiteral("property_plot_dialog.png")));

    // A value that is no number is refused at its edit.
    dialog.Edits[0][2]->setText(QStringLiteral("hot"));
    dialog.OKBtnClick();
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(PlotRecList.empty());
    dialog.Edits[0][2]->setText(QStringLiteral("200"));
    dialog.OKBtnClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(PlotRecList.size(), 1u);
    EXPECT_EQ(PlotRecList[0].Title, "P-h: Steam_IAPWS");
    TPlotForm* form = PlotFormWindow();
    ASSERT_NE(form, nullptr);
    form->Picture().save(ArtifactPath(QStringLiteral("property_plot_window.png")));

    // The dialog opens again on the last choices.
    TPropPlotDlg again(main);
    again.FormActivate();
    EXPECT_EQ(again.ListBox1->currentItem()->text(), QStringLiteral("Steam_IAPWS"));
    EXPECT_TRUE(again.TypeButtons[pptPh]->isChecked());
    EXPECT_EQ(again.Edits[0][2]->text(), QStringLiteral("200"));
}

// The ranges follow the column chosen in a list, by the mouse or by the keys.
TEST_F(PlotDialogsTest, ContourRangesFollowTheKeys)
{
    TTableWindow& w = XyzLookupTable(25);
    for (std::int32_t r = 1; r <= 25; ++r) {
        w.SetmyCell(1, 0, 1 + (r - 1) % 5, r, 1, 1);
        w.SetmyCell(1, 0, 1 + (r - 1) / 5, r, 2, 1);
        w.SetmyCell(1, 0, 2 * r, r, 3, 1);
    }
    TContourSetup dialog(main);
    dialog.FormActivate();
    dialog.show();
    ASSERT_EQ(dialog.ListBoxZ->currentItem()->text(), QStringLiteral("z"));
    const QString zMin = dialog.MinZV->text(), zMax = dialog.MaxZV->text(), zStep = dialog.IntervalVZ->text();
    EXPECT_EQ(zMax.toDouble(), 50);
    dialog.ListBoxZ->setFocus();
    QTest::keyClick(dialog.ListBoxZ, Qt::Key_Up);
    QTest::keyClick(dialog.ListBoxZ, Qt::Key_Up);
    ASSERT_EQ(dialog.ListBoxZ->currentItem()->text(), QStringLiteral("x"));
    EXPECT_EQ(dialog.MinZV->text().toDouble(), 1);
    EXPECT_EQ(dialog.MaxZV->text().toDouble(), 5);
    QTest::keyClick(dialog.ListBoxZ, Qt::Key_End);
    ASSERT_EQ(dialog.ListBoxZ->currentItem()->text(), QStringLiteral("z"));
    EXPECT_EQ(dialog.MinZV->text(), zMin);
    EXPECT_EQ(dialog.MaxZV->text(), zMax);
    EXPECT_EQ(dialog.IntervalVZ->text(), zStep);
    // The X list too.
    dialog.ListBoxX->setFocus();
    QTest::keyClick(dialog.ListBoxX, Qt::Key_End);
    EXPECT_EQ(dialog.MaxXV->text().toDouble(), 50);
    // A click on the column already chosen proposes its range again.
    dialog.MaxXV->setText(QStringLiteral("7"));
    QListWidgetItem* z = dialog.ListBoxX->currentItem();
    QTest::mouseClick(dialog.ListBoxX->viewport(), Qt::LeftButton, Qt::NoModifier,
                      dialog.ListBoxX->visualItemRect(z).center());
    EXPECT_EQ(dialog.MaxXV->text().toDouble(), 50);
    dialog.reject();
}

TEST_F(PlotDialogsTest, AContourPlotOfALookupTable)
{
    // 150 scattered points of z = x^2 - y^2 in a Lookup table.
    TTableWindow& w = XyzLookupTable(150);
    std::uint64_t state = 11;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return -2 + 4 * real(state >> 11) / real(1ULL << 53);
    };
    for (std::int32_t r = 1; r <= 150; ++r) {
        const real x = next(), y = next();
        w.SetmyCell(1, 0, x, r, 1, 1);
        w.SetmyCell(1, 0, y, r, 2, 1);
        w.SetmyCell(1, 0, x * x - y * y, r, 3, 1);
    }
    for (bool bands : {false, true}) {
        TContourSetup dialog(main);
        dialog.FormActivate();
        dialog.show();
        EXPECT_EQ(dialog.ListBoxZ->currentItem()->text(), QStringLiteral("z"));
        EXPECT_EQ(dialog.MinXV->text(), QStringLiteral("-2.000"));
        EXPECT_EQ(dialog.MaxXV->text(), QStringLiteral("2.000"));
        if (bands) {
            dialog.BandsB->click();
            EXPECT_TRUE(dialog.BandsB->isChecked());
            EXPECT_FALSE(dialog.GridX->isVisible());
        }
        dialog.MinZV->setText(QStringLiteral("-3"));
        dialog.MaxZV->setText(QStringLiteral("3"));
        dialog.IntervalVZ->setText(QStringLiteral("0.5"));
        dialog.TitleEdit->setText(bands ? QStringLiteral("Saddle bands") : QStringLiteral("Saddle"));
        if (!bands) {
            dialog.grab().save(ArtifactPath(QStringLiteral("contour_plot_dialog.png")));
            // The slider's caption stands beside it.
            const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
            const auto caption = std::find_if(labels.begin(), labels.end(),
                                              [](QLabel* l) { return l->text() == QStringLiteral("Resolution"); });
            ASSERT_NE(caption, labels.end());
            const int textRight = (*caption)->x() + (*caption)->fontMetrics().horizontalAdvance((*caption)->text());
            EXPECT_LT(dialog.ResolutionInd->x() - textRight, 30);
        }
        dialog.OKBtnClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_FALSE(PlotRecList.empty());
        TPlotForm* form = PlotFormWindow();
        ASSERT_NE(form, nullptr);
        Render().save(ArtifactPath(bands ? QStringLiteral("contour_plot_bands.png")
                                         : QStringLiteral("contour_plot_lines.png")));
        if (!bands)
            continue;
        // The picture copy holds the whole colour-band legend with its labels,
        // a blank margin around them, at the screen's size and enlarged.
        for (real scale : {1.0L, 3.0L}) {
            const QImage picture = form->PlotImage(scale, true);
            ASSERT_FALSE(picture.isNull());
            int right = -1, bottom = -1;
            std::vector<bool> colourful(static_cast<std::size_t>(picture.width()), false);
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    const QRgb p = picture.pixel(x, y);
                    if (p != qRgb(255, 255, 255)) {
                        right = std::max(right, x);
                        bottom = std::max(bottom, y);
                    }
                    const int spread = std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)});
                    if (spread > 100)
                        colourful[static_cast<std::size_t>(x)] = true;
                }
            // The bands of the frame, a gap, the legend's boxes, then its labels.
            int legendRight = picture.width() - 1;
            while (legendRight > 0 && !colourful[static_cast<std::size_t>(legendRight)])
                --legendRight;
            int gap = legendRight;
            while (gap > 0 && colourful[static_cast<std::size_t>(gap)])
                --gap;
            int frameRight = gap;
            while (frameRight > 0 && !colourful[static_cast<std::size_t>(frameRight)])
                --frameRight;
            EXPECT_GT(frameRight, 0) << static_cast<double>(scale);
            EXPECT_GT(right, legendRight + 20 * scale) << static_cast<double>(scale);
            const int margin = 4;
            EXPECT_LT(right, picture.width() - margin) << static_cast<double>(scale);
            EXPECT_LT(bottom, picture.height() - margin) << static_cast<double>(scale);
            if (scale == 1)
                picture.save(ArtifactPath(QStringLiteral("contour_plot_bands_copy.png")));
        }
    }
    ASSERT_EQ(PlotRecList.size(), 2u);
    EXPECT_EQ(PlotRecList[0].Curves.front().CurveKind(), ckContourLines);
    EXPECT_EQ(PlotRecList[1].Curves.front().CurveKind(), ckColourBands);
}

// Contour lines of a grid in a Lookup table: a level the data only touch (the
// zeros along two edges of a Laplace solution, a plane's corner values) draws
// nothing, every line keeps to its level, and each line's label stands
// inside the frame, off the scale numbers, also where its line runs into a
// corner.
struct ContourGridCase {
    const char* what;
    int size;
    std::function<real(real, real)> z; // over 0..1 x 0..1
    const char *least, *most, *step;
    real leastLevel, mostLevel, tolerance;
    std::size_t levels; // lines expected
};

class ContourGridTest : public PlotDialogsTest, public ::testing::WithParamInterface<ContourGridCase> {};

TEST_P(ContourGridTest, ContourLinesOfATableGridKeepToTheirLevels)
{
    const ContourGridCase& c = GetParam();
    TableRowCounts[tkLookup] = c.size;
    TableColumnCounts[tkLookup] = c.size;
    CurrentTableKind = tkLookup;
    TTableWindow& w = *CreateTableWindow();
    const auto field = [&c](real column, real row) { return c.z((column - 1) / (c.size - 1), (row - 1) / (c.size - 1)); };
    for (int col = 1; col <= c.size; ++col)
        for (int row = 1; row <= c.size; ++row)
            w.SetmyCell(1, 0, field(col, row), row, col, 1);
    TContourSetup dialog(main);
    dialog.FormActivate();
    dialog.show();
    // The dialog starts on the table form when the last contour plot took it.
    if (!dialog.TableRB->isChecked())
        dialog.TableRB->click();
    ASSERT_TRUE(dialog.TableRB->isChecked());
    dialog.LinesB->click();
    ASSERT_TRUE(dialog.setup.TwoDimensional);
    dialog.MinZV->setText(QString::fromLatin1(c.least));
    dialog.MaxZV->setText(QString::fromLatin1(c.most));
    dialog.IntervalVZ->setText(QString::fromLatin1(c.step));
    dialog.OKBtnClick();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    Render().save(ArtifactPath(QStringLiteral("contour_lines_%1.png").arg(QString::fromLatin1(c.what))));
    const TPlotRec& plot = PlotRecList.back();
    std::size_t lines = 0;
    for (const TCurveRec& curve : plot.Curves) {
        ++lines;
        // Every point of a line lies on its level of the field, within what
        // the interpolation between the thinned points allows.
        const real level = curve.LineValue();
        EXPECT_GE(level, c.leastLevel);
        EXPECT_LE(level, c.mostLevel);
        for (std::size_t k = 0; k < curve.XValues.size(); ++k)
            ASSERT_NEAR(static_cast<double>(field(curve.XValues[k], curve.YValues[k])), static_cast<double>(level),
                        static_cast<double>(c.tolerance))
                << "point " << k << " of the line at " << static_cast<double>(level);
    }
    EXPECT_EQ(lines, c.levels);
    int labels = 0;
    for (const TPlotTextRec& t : plot.TextItemList) {
        if (t.Text() == "Column" || t.Text() == "Row")
            continue;
        ++labels;
        // Digits of a sans-serif font are about 5/9 of its size wide.
        const int size = Preferences.AxisFontSize(paLowerX) - 1;
        const int width = static_cast<int>(t.Text().size()) * size * 96 / 72 * 5 / 9;
        const int height = size * 96 / 72;
        EXPECT_GE(t.Bounds().left, plot.FrameLeft) << t.Text();
        EXPECT_LE(t.Bounds().left + width, plot.FrameRight) << t.Text();
        EXPECT_GE(t.Bounds().top, plot.FrameTop) << t.Text();
        EXPECT_LE(t.Bounds().top + height, plot.FrameBottom) << t.Text();
    }
    EXPECT_EQ(labels, static_cast<int>(lines));
}

constexpr real kPi = 3.14159265358979323846L;
INSTANTIATE_TEST_SUITE_P(
    Fields, ContourGridTest,
    ::testing::Values(
        // Steady heat conduction in a square plate, one edge held at
        // 100 sin(pi x), the others at zero: 0 on column 1 and row 1.
        ContourGridCase{"plate", 60,
                        [](real x, real y) { return 100 * std::sin(kPi * x) * std::sinh(kPi * y) / std::sinh(kPi); }, "0",
                        "100", "10", 10, 90, 6, 9},
        // A plane rising to its corner, 2 to 40: the line at 39.5 cuts the
        // corner, its label there.
        ContourGridCase{"plane", 20, [](real x, real y) { return 2 + 19 * x + 19 * y; }, "15.5", "41", "1.5", 15.5,
                        39.5, 0.4, 17}),
    [](const ::testing::TestParamInfo<ContourGridCase>& info) { return std::string(info.param.what); });

} // namespace
} // namespace kav

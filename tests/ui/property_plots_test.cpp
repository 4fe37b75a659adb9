// Property plots drawn as the plot window draws them, offscreen: the T-s and
// P-h diagrams of Steam_IAPWS, the P-h diagram of R134a, the T-s diagram of
// Air and the psychrometric chart of AirH2O, each made by the property-plot
// dialog's OK from its default lines and written under test-artifacts.
#include "ui_test_support.h"

#include "plots/plot_draw.h"
#include "plots/plot_window.h"
#include "plots/property_plot.h"
#include "properties/plot_curves.h"
#include "properties/substance_table.h"
#include "runtime/error_state.h"
#include "shell/engine_parts.h"
#include "variables/unit_system.h"
#include "windows/ui/painter_canvas.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace kav {
namespace {

QString ArtifactPath(const QString& name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../test-artifacts"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name);
}

class PropertyPlotsTest : public ::testing::Test {
protected:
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

    // The current plot as its picture copy draws it, at twice the screen size.
    static QImage Render()
    {
        const CanvasRect extent = PlotWindow().PictureExtent();
        QImage image(2 * (extent.right - extent.left) + 40, 2 * (extent.bottom - extent.top) + 40,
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
        {"Steam_IAPWS", pptPh, siBar, "property_plot_steam_iapws_ph.png", "P-h: Steam_IAPWS"},
        {"R134a", pptPh, siBar, "property_plot_r134a_ph.png", "P-h: R134a"},
        {"Air", pptTs, siK, "property_plot_air_ts.png", "T-s: Air"},
        {"AirH2O", pptPsychrometric, si, "property_plot_airh2o_psychrometric.png", "Psychrometric Plot"},
    };
    for (const Case& c : cases) {
        UnitSystem = c.units;
        PropertyPlotDialog d;
        const PropPlotOutcome out = Make(d, c.fluid, c.type);
        ASSERT_TRUE(out.plotMade) << c.fluid;
        ASSERT_GE(CurrentPlotNo, 1);
        TPlotRec& plot = PlotRecList[static_cast<std::size_t>(CurrentPlotNo - 1)];
        EXPECT_EQ(plot.Title, c.title);
        EXPECT_GE(plot.Curves.size(), 5u) << c.fluid;
        const QImage image = Render();

        EXPECT_TRUE(image.save(ArtifactPath(QString::fromLatin1(c.file))));
    }
}

} // namespace
} // namespace kav

// Reading a large report of the program's own making as WORD.FILEOPEN reads
// it, under the bounds that every report from outside is held to: 200 pages
// of headings, text, solution tables and plots, written by the program as
// ODF text and as HTML. KAV_REPORT_BENCH_FOLDER keeps the two reports in
// that folder (to run them through the program in batch and take its peak
// memory); otherwise they are made in a temporary folder.
//
// Then the crafted reports that asked Qt for work growing faster than the
// file (selectors times paragraphs, font families, attributes of one ODF
// element, namespace declarations, a long style, spans, line breaks, a
// table's columns, at-rules of a style sheet), each read as WORD.FILEOPEN
// reads it: the time to the refusal. And the work at the bounds: a table as
// wide as a report may hold saved as ODF text, a picture of 20,000 scans
// left out, the picture of a plot of 100 x 100 inches pasted.
#include "shell/ui/report_document.h"
#include "tests/runtime/zip_archive.h"
#include "tests/ui/crafted_pictures.h"

#include <QClipboard>
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace kav;

constexpr int kPages = 200;

// A plot as the program copies one: axes, grid, two curves, a title.
QImage Plot(int k)
{
    QImage image(800, 500, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(200, 200, 200));
    for (int x = 80; x <= 760; x += 68)
        painter.drawLine(x, 40, x, 440);
    for (int y = 40; y <= 440; y += 40)
        painter.drawLine(80, y, 760, y);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawRect(80, 40, 680, 400);
    painter.drawText(300, 25, QStringLiteral("Temperature along the fin, case %1").arg(k));
    for (int curve = 0; curve < 2; ++curve) {
        painter.setPen(QPen(curve ? Qt::blue : Qt::red, 2));
        QPointF last;
        for (int i = 0; i <= 680; i += 4) {
            const double x = i / 680.0;
            const QPointF p(80 + i, 440 - 400 * (0.1 + 0.8 * std::exp(-(2 + k % 7 + curve) * x) *
                                                            (1 + 0.05 * std::sin(20 * x + k))));
            if (i > 0)
                painter.drawLine(last, p);
            last = p;
        }
    }
    return image;
}

std::string Paragraph(int page, int k)
{
    std::string text = "Page " + std::to_string(page) + ", paragraph " + std::to_string(k) + ": ";
    while (text.size() < 600)
        text += "the heat flow through the fin's base rises with the fin's conductivity and falls as the tip "
                "loses its share to the air; ";
    return text;
}

// A solution table as the program copies one: tabs between cells.
QString Table(int page)
{
    QString text = QStringLiteral("Run\tT [C]\tP [kPa]\th [kJ/kg]\ts [kJ/kg-K]\n");
    for (int r = 1; r < 20; ++r)
        text += QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                    .arg(r)
                    .arg(20 + page * 0.5 + r, 0, 'f', 2)
                    .arg(101.325 * r, 0, 'f', 3)
                    .arg(2500.9 + 1.82 * r, 0, 'f', 4)
                    .arg(8.9 - 0.01 * r, 0, 'f', 5);
    return text;
}

struct Reports {
    std::string odt, html;
};

// The two reports, written once by the program's own writer.
const Reports& MadeReports()
{
    static std::unique_ptr<QTemporaryDir> temporary;
    static Reports reports;
    if (!reports.odt.empty())
        return reports;
    QString folder = qEnvironmentVariable("KAV_REPORT_BENCH_FOLDER");
    if (folder.isEmpty()) {
        temporary = std::make_unique<QTemporaryDir>();
        folder = temporary->path();
    }
    QDir().mkpath(folder);
    TReportDocument report;
    std::string error;
    report.FileNew("Normal", error);
    for (int page = 1; page <= kPages; ++page) {
        report.Insert("Case " + std::to_string(page) + "\r", error);
        for (int k = 1; k <= 3; ++k)
            report.Insert(Paragraph(page, k) + "\r", error);
        QGuiApplication::clipboard()->setText(Table(page));
        report.PasteSpecial(rpText, error);
        report.Insert("", error);
        if (page % 2 == 0) {
            QGuiApplication::clipboard()->setImage(Plot(page));
            report.PasteSpecial(rpBitmap, error);
        }
    }
    reports.odt = (folder + QStringLiteral("/report200.odt")).toStdString();
    reports.html = (folder + QStringLiteral("/report200.htm")).toStdString();
    if (!report.FileSaveAs(reports.odt, error) || !report.FileSaveAs(reports.html, error)) {
        std::fprintf(stderr, "The reports were not written: %s\n", error.c_str());
        std::exit(1);
    }
    return reports;
}

void ReadReport(benchmark::State& state, bool html)
{
    const Reports& reports = MadeReports();
    const std::string& path = html ? reports.html : reports.odt;
    int blocks = 0;
    for (auto _ : state) {
        TReportDocument report;
        std::string error;
        if (!report.FileOpen(path, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        blocks = report.Document()->blockCount();
    }
    state.counters["blocks"] = blocks;
    state.counters["pages"] = kPages;
}

void BM_ReadReportOdf(benchmark::State& state) { ReadReport(state, false); }
void BM_ReadReportHtml(benchmark::State& state) { ReadReport(state, true); }

BENCHMARK(BM_ReadReportOdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadReportHtml)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string Repeat(const std::string& text, int n)
{
    std::string out;
    out.reserve(text.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out += text;
    return out;
}

std::string OdfText(const std::string& body, const std::string& styles = {})
{
    const std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\">" +
        (styles.empty() ? std::string() : "<office:automatic-styles>" + styles + "</office:automatic-styles>") +
        "<office:body><office:text>" + body + "</office:text></office:body></office:document-content>";
    const std::vector<std::uint8_t> bytes = testing::Archive(
        {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", content, true}});
    return std::string(bytes.begin(), bytes.end());
}

struct Crafted {
    const char* name;
    std::function<std::string()> bytes;
};

const std::vector<Crafted>& CraftedReports()
{
    static const std::vector<Crafted> crafted = {
        {"selectors.htm", [] { return "<style>p" + Repeat(",p", 19999) + "{color:red}</style>" + Repeat("<p>x</p>", 2000); }},
        {"families.htm",
         [] {
             std::string families = "f0";
             for (int k = 1; k < 50000; ++k)
                 families += ",f" + std::to_string(k);
             return "<p style=\"font-family:" + families + "\">x</p>";
         }},
        {"attributes.odt",
         [] {
             std::string a;
             for (int k = 0; k < 100000; ++k)
                 a += " a" + std::to_string(k) + "=\"1\"";
             return OdfText("<text:p" + a + ">x</text:p>");
         }},
        {"namespaces.odt",
         [] {
             std::string a;
             for (int k = 0; k < 120000; ++k)
                 a += " xmlns:n" + std::to_string(k) + "=\"u" + std::to_string(k) + "\"";
             return OdfText("<text:p" + a + ">x</text:p>");
         }},
        {"style.htm", [] { return "<p style=\"" + Repeat("color:red;", 419431) + "\">x</p>"; }},
        {"spans.htm",
         [] {
             std::string spans;
             char colour[8];
             for (int k = 0; k < 70000; ++k) {
                 std::snprintf(colour, sizeof colour, "%06x", k);
                 spans += "<span style=\"color:#" + std::string(colour) + "\">x</span>";
             }
             return "<p>" + spans + "</p>";
         }},
        {"breaks.odt", [] { return OdfText("<text:p>" + Repeat("<text:line-break/>", 400000) + "</text:p>"); }},
        {"colspan.htm", [] { return std::string("<table><tr><td colspan=5000>x</td></tr></table>"); }},
        {"cells.htm", [] { return "<table><tr>" + Repeat("<td>1</td>", 5000) + "</tr></table>"; }},
        {"at-rules.htm", [] { return "<style>" + Repeat("@a{}", 262144) + "</style><p>x</p>"; }},
    };
    return crafted;
}

void BM_RefuseCraftedReport(benchmark::State& state)
{
    static QTemporaryDir folder;
    const Crafted& c = CraftedReports()[static_cast<std::size_t>(state.range(0))];
    const std::string path = (folder.path() + QLatin1Char('/') + QLatin1String(c.name)).toStdString();
    std::ofstream(path, std::ios::binary) << c.bytes();
    state.SetLabel(c.name);
    for (auto _ : state) {
        TReportDocument report;
        std::string error;
        if (report.FileOpen(path, error)) {
            state.SkipWithError("the crafted report was read");
            return;
        }
    }
}

BENCHMARK(BM_RefuseCraftedReport)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->Iterations(3);

// A report whose one table is as wide as a table of a report may be (1,000
// columns), read and saved as ODF text: Qt's writer goes over the columns
// once per column.
void BM_SaveWidestTable(benchmark::State& state)
{
    static QTemporaryDir folder;
    const std::string page = (folder.path() + QStringLiteral("/wide.htm")).toStdString();
    std::ofstream(page, std::ios::binary) << "<table><tr>" + Repeat("<td>1</td>", 1000) + "</tr></table>";
    for (auto _ : state) {
        TReportDocument report;
        std::string error;
        if (!report.FileOpen(page, error) ||
            !report.FileSaveAs((folder.path() + QStringLiteral("/wide.odt")).toStdString(), error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}

BENCHMARK(BM_SaveWidestTable)->Unit(benchmark::kMillisecond)->Iterations(3);

// A report packing a progressive JPEG picture of 4,000 x 4,000 pixels with
// 20,000 scans more that hold nothing: read, the picture left out.
void BM_ReadPictureOfManyScans(benchmark::State& state)
{
    static QTemporaryDir folder;
    const QByteArray jpeg = kav::testing::ProgressiveJpeg(kav::testing::GreyPicture(4000, 4000, 40), 20000);
    const std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><office:body><office:text><text:p>"
        "<draw:frame><draw:image xlink:href=\"Pictures/p.jpg\"/></draw:frame>"
        "</text:p></office:text></office:body></office:document-content>";
    const std::vector<std::uint8_t> bytes =
        testing::Archive({{"mimetype", "application/vnd.oasis.opendocument.text"},
                          {"content.xml", content, true},
                          {"Pictures/p.jpg", jpeg.toStdString(), true}});
    const std::string path = (folder.path() + QStringLiteral("/scans.odt")).toStdString();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    for (auto _ : state) {
        TReportDocument report;
        std::string error;
        if (!report.FileOpen(path, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

BENCHMARK(BM_ReadPictureOfManyScans)->Unit(benchmark::kMillisecond)->Iterations(3);

// The picture of a plot of 100 x 100 inches on the clipboard, pasted: drawn
// within the pixels a picture may take.
void BM_PastePictureOfALargePlot(benchmark::State& state)
{
    const int side = 9600;
    const QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
                                       "viewBox=\"0 0 %1 %1\"><rect x=\"40\" y=\"40\" width=\"%2\" "
                                       "height=\"%2\" fill=\"none\" stroke=\"black\"/></svg>")
                            .arg(side)
                            .arg(side - 80);
    for (auto _ : state) {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/svg+xml"), svg.toUtf8());
        QGuiApplication::clipboard()->setMimeData(data);
        TReportDocument report;
        std::string error;
        if (!report.FileNew("Normal", error) || !report.Paste(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}

BENCHMARK(BM_PastePictureOfALargePlot)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

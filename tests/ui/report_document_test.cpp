// Reports from outside, as WORD.FILEOPEN reads them (.odt and .htm files)
// and as the WORD paste commands take another program's copy: elements
// nested without end, tables that ask for millions of cells, pictures that
// decode to gigabytes and pictures that name a pipe or a device are refused
// or left out at once, and the program goes on.
#include "ui_test_support.h"

#include "platform/qt/qt_text.h"
#include "platform/testing/fakes.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "shell/macro_language.h"
#include "shell/report_writer.h"
#include "shell/ui/report_document.h"
#include "tests/runtime/zip_archive.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace kav {
namespace {

namespace fs = std::filesystem;

std::string Repeat(const std::string& text, int n)
{
    std::string out;
    out.reserve(text.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out += text;
    return out;
}

std::string OdfContent(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><office:body><office:text>" +
           body + "</office:text></office:body></office:document-content>";
}

std::string Png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The pictures of a report, in the order the text shows them (pictures side
// by side that show the same image are one fragment of the text).
std::vector<QImage> Pictures(const TReportDocument& report)
{
    std::vector<QImage> pictures;
    for (QTextBlock b = report.Document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                for (int k = 0; k < it.fragment().length(); ++k)
                    pictures.push_back(qvariant_cast<QImage>(report.Document()->resource(
                        QTextDocument::ImageResource, QUrl(it.fragment().charFormat().toImageFormat().name()))));
    return pictures;
}

// The report's window as shown, for a person to look at.
void SaveShownReport(TReportDocument& report, const QString& name)
{
    report.SetVisible(true);
    QCoreApplication::processEvents();
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../test-artifacts"));
    dir.mkpath(QStringLiteral("."));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QStringLiteral("KAV Report") && w->isVisible())
            w->grab().save(dir.absoluteFilePath(name));
    report.SetVisible(false);
}

class ReportFromOutside : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::App();
        testing::ResetProgramState();
        InstallReportDocument();
        dir = folders.root / "reports";
        fs::create_directories(dir);
        UserStopFlag = false;
        ErrorNumber = 0;
    }
    void TearDown() override
    {
        ResetReportWriter();
        MacroRunning = false;
        UserStopFlag = false;
        ErrorNumber = 0;
        ReportPicturePixelLimit = 64000000;
        QGuiApplication::clipboard()->clear();
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }
    std::string Odt(const std::string& name, const std::string& body, std::vector<testing::Member> more = {}) const
    {
        std::vector<testing::Member> members = {{"mimetype", "application/vnd.oasis.opendocument.text"},
                                                {"content.xml", OdfContent(body), true}};
        members.insert(members.end(), more.begin(), more.end());
        const std::vector<std::uint8_t> bytes = testing::Archive(members);
        return Write(name, std::string(bytes.begin(), bytes.end()));
    }
    // WORD.FILEOPEN of the report in a macro run: the run's result, and its log.
    MacroRunResult OpenInMacro(const std::string& report, std::string& log)
    {
        const std::string macro = Write("open.kmf", "WORD.FILEOPEN('" + report + "')\n");
        MacroRunning = true;
        const MacroRunResult r = RunMacroFile(macro, false);
        MacroRunning = false;
        std::ifstream in(MacroLogPath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        log = s.str();
        return r;
    }

    testing::TemporaryUserFolders folders;
    // The services the readers ask (Escape, the log's boxes), whatever an
    // earlier test left installed.
    platform::testing::FakeServices services;
    fs::path dir;
};

// A report of 2 KB whose elements nest 100,000 deep took the program's stack:
// read without recursion and held to a depth no word processor reaches, it
// is refused as damaged. A report of ordinary depth reads as before.
TEST_F(ReportFromOutside, ElementsNestedWithoutEndAreRefusedAsDamaged)
{
    const int deep = 100000;
    struct Case {
        std::string name;
        std::string open, middle, close;
        int levels;
    };
    const std::string cell = "<table:table-row><table:table-cell><text:p>x</text:p></table:table-cell></table:table-row>";
    const Case cases[] = {
        {"list.odt", "<text:list><text:list-item>", "<text:p>x</text:p>", "</text:list-item></text:list>", deep},
        {"span.odt", "<text:span>", "x", "</text:span>", deep},
        {"section.odt", "<text:section>", "<text:p>x</text:p>", "</text:section>", deep},
        {"rows.odt", "<table:table-rows>", cell, "</table:table-rows>", deep},
        {"page.html", "<span>", "x", "</span>", deep},
        {"divs.html", "<div>", "x", "</div>", deep},
        {"items.html", "<ul><li>", "x", "</li></ul>", deep},
    };
    for (const Case& c : cases) {
        for (const int levels : {c.levels, 12}) {
            std::string body = Repeat(c.open, levels) + c.middle + Repeat(c.close, levels);
            if (c.name == "span.odt")
                body = "<text:p>" + body + "</text:p>";
            if (c.name == "rows.odt")
                body = "<table:table>" + body + "</table:table>";
            const std::string report =
                c.name.ends_with(".odt") ? Odt(c.name, body) : Write(c.name, "<html><body>" + body + "</body></html>");
            TReportDocument reader;
            std::string error;
            const bool read = reader.FileOpen(report, error);
            if (levels == 12) {
                ASSERT_TRUE(read) << c.name << ": " << error;
                EXPECT_TRUE(reader.Document()->toPlainText().contains(QLatin1Char('x'))) << c.name;
                continue;
            }
            EXPECT_FALSE(read) << c.name;
            EXPECT_EQ(error, "The report " + report + " could not be opened: it is damaged (its elements nest deeper "
                                                      "than 256).")
                << c.name;
            EXPECT_EQ(reader.Document(), nullptr);
        }
    }
    // Tables inside table cells: each level multiplies the work of the page's layout.
    const std::string tables =
        Write("tables.html", Repeat("<table><tr><td>", 20) + "x" + Repeat("</td></tr></table>", 20));
    TReportDocument reader;
    std::string error;
    EXPECT_FALSE(reader.FileOpen(tables, error));
    EXPECT_EQ(error, "The report " + tables + " could not be opened: it is damaged (its tables nest deeper than 8).");
    const std::string few = Write("few.html", Repeat("<table><tr><td>", 3) + "x" + Repeat("</td></tr></table>", 3));
    EXPECT_TRUE(reader.FileOpen(few, error)) << error;
    // Blanks typed: 20 bytes that stand for a thousand each.
    const std::string blanks = Odt("blanks.odt", "<text:p>" + Repeat("<text:s text:c=\"1000\"/>", 1001) + "</text:p>");
    EXPECT_FALSE(reader.FileOpen(blanks, error));
    EXPECT_EQ(error, "The report " + blanks + " could not be opened: it is damaged (it asks for more than 1,000,000 "
                                              "blanks).");
}

// One row of 3,000 cells and 3,000 empty rows (697 bytes of HTML) asked for
// a table of nine million cells: a table of a report holds 50,000, and one
// past it is refused, from a file and from the clipboard alike, before any
// cell is made.
TEST_F(ReportFromOutside, ATableOfMoreCellsThanAReportHoldsIsRefused)
{
    const std::string refusal = "a table of 3,001 rows and 3,000 columns has more than the 50,000 cells that a table "
                                "of a report holds";
    const std::string odt =
        Odt("wide.odt", "<table:table><table:table-row>" +
                            Repeat("<table:table-cell><text:p>1</text:p></table:table-cell>", 3000) +
                            "</table:table-row>" + Repeat("<table:table-row/>", 3000) + "</table:table>");
    const std::string html = Write("wide.html", "<table><tr>" + Repeat("<td>", 3000) + Repeat("<tr>", 3000) + "</table>");
    EXPECT_LT(fs::file_size(html), 30000u);
    for (const std::string& report : {odt, html}) {
        TReportDocument reader;
        std::string error;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(reader.FileOpen(report, error));
        EXPECT_EQ(error, "The report " + report + " could not be opened: it is damaged (" + refusal + ").");
        std::cout << report << " refused in " << t.elapsed() << " ms\n";
    }
    // Tables each within the bound, but more of them than a report holds in
    // all: one row of 250 cells over 199 empty rows is 50,000 cells each.
    const std::string many =
        Write("many.html", Repeat("<table><tr>" + Repeat("<td>1", 250) + Repeat("<tr>", 199) + "</table>", 5));
    TReportDocument reader;
    std::string error;
    EXPECT_FALSE(reader.FileOpen(many, error));
    EXPECT_NE(error.find("its tables have more than the 200,000 cells that a report holds in all"), std::string::npos)
        << error;

    // From the clipboard: tab-separated lines and another program's HTML.
    ASSERT_TRUE(reader.FileNew("Normal", error));
    const std::string tabs = Repeat(std::string(2999, '\t') + "\n", 3000);
    QGuiApplication::clipboard()->setText(QString::fromStdString(tabs));
    EXPECT_FALSE(reader.PasteSpecial(rpText, error));
    EXPECT_EQ(error, "The clipboard was not pasted: a table of 3,000 rows and 3,000 columns has more than the 50,000 "
                     "cells that a table of a report holds.");
    EXPECT_FALSE(reader.Paste(error));
    auto* data = new QMimeData;
    data->setHtml(qt::ToQString("<table><tr>" + Repeat("<td>", 3000) + Repeat("<tr>", 3000) + "</table>"));
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_FALSE(reader.PasteSpecial(rpRtf, error));
    EXPECT_EQ(error, "The clipboard was not pasted: " + refusal + ".");
    EXPECT_TRUE(reader.Document()->toPlainText().isEmpty());
    EXPECT_TRUE(reader.Document()->rootFrame()->childFrames().isEmpty());

    // A table within the bound is pasted; Escape stops a long one and
    // leaves nothing of it.
    QGuiApplication::clipboard()->setText(QStringLiteral("1\t2\n3\t4\n"));
    ASSERT_TRUE(reader.PasteSpecial(rpText, error)) << error;
    ASSERT_EQ(reader.Document()->rootFrame()->childFrames().size(), 1);
    const QString before = reader.Document()->toPlainText();
    QGuiApplication::clipboard()->setText(QString::fromStdString(Repeat(std::string(399, '\t') + "\n", 100)));
    {
        platform::testing::FakeServices fakes;
        fakes.host.keys = {platform::KeyMessage::EscapeDown};
        ResetUserBreakPoll();
        EXPECT_FALSE(reader.PasteSpecial(rpText, error));
        EXPECT_EQ(error, "Calculations cancelled by user.");
    }
    UserStopFlag = false;
    ErrorNumber = 0;
    EXPECT_EQ(reader.Document()->rootFrame()->childFrames().size(), 1);
    EXPECT_EQ(reader.Document()->toPlainText(), before);
}

// 24 pictures of 5000 x 5000 pixels in a report of a few kilobytes decoded
// to gigabytes: the pictures of a report take 64 million pixels in all, a
// picture past them is shown as a placeholder (its header's size is read
// first, so it is never decoded), the log says so, and Escape is asked
// between pictures.
TEST_F(ReportFromOutside, PicturesPastThePixelsOfAReportBecomePlaceholders)
{
    QImage blank(5000, 5000, QImage::Format_Mono);
    blank.fill(0);
    const std::string png = Png(blank);
    std::string frames;
    std::vector<testing::Member> members;
    for (int k = 1; k <= 24; ++k) {
        const std::string name = "Pictures/p" + std::to_string(k) + ".png";
        frames += "<draw:frame><draw:image xlink:href=\"" + name + "\"/></draw:frame>";
        members.push_back({name, png, true});
    }
    const std::string report = Odt("pictures.odt", "<text:p>Pictures " + frames + "</text:p>", members);
    EXPECT_LT(fs::file_size(report), 100000u);
    std::string log;
    QElapsedTimer t;
    t.start();
    const MacroRunResult r = OpenInMacro(report, log);
    std::cout << "24 pictures read in " << t.elapsed() << " ms\n";
    EXPECT_EQ(r.failedLines, 0) << r.lastError;
    auto* read = dynamic_cast<TReportDocument*>(WordServer.get());
    ASSERT_NE(read, nullptr);
    const std::vector<QImage> pictures = Pictures(*read);
    ASSERT_EQ(pictures.size(), 24u);
    int whole = 0, placeholders = 0;
    for (const QImage& p : pictures) {
        whole += p.width() == 5000;
        placeholders += p.width() == 160 && p.height() == 120;
    }
    EXPECT_EQ(whole, 2);
    EXPECT_EQ(placeholders, 22);
    EXPECT_NE(log.find("The picture Pictures/p3.png of the report " + report +
                       " was left out: its 5,000 x 5,000 pixels pass the 64,000,000 that the pictures of a report "
                       "may take in all."),
              std::string::npos)
        << log;

    // Escape between pictures stops the reading.
    ReportPicturePixelLimit = 100000000000;
    {
        platform::testing::FakeServices fakes;
        fakes.host.keys = {platform::KeyMessage::EscapeDown};
        ResetUserBreakPoll();
        TReportDocument reader;
        std::string error;
        EXPECT_FALSE(reader.FileOpen(report, error));
        EXPECT_EQ(error, "Calculations cancelled by user.");
        EXPECT_EQ(reader.Document(), nullptr);
    }
}

// <img src="fifo.png"> beside a named pipe blocked the program for ever, and
// <img src="/dev/zero"> filled its memory: an HTML report's pictures are read
// by the program's own rule (a regular file of bounded size, opened without
// blocking), what is not one is left out with a note, and the pixels of the
// pictures that are read count against the report's bound.
TEST_F(ReportFromOutside, AnHtmlReportReadsOnlyRegularPictureFiles)
{
    ASSERT_EQ(::mkfifo(Path("fifo.png").c_str(), 0600), 0);
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::blue);
    Write("plot.png", Png(small));
    const QByteArray inline64 = QByteArray::fromStdString(Png(small)).toBase64();
    ReportPicturePixelLimit = 40 * 30 * 2;
    const std::string page = Write(
        "page.html", "<html><body><p>Before</p><img src=\"fifo.png\"><img src=\"/dev/zero\"><img src=\"plot.png\">"
                     "<img src=\"data:image/png;base64," + inline64.toStdString() +
                         "\"><img src=\"again.png\"><p>After</p></body></html>");
    Write("again.png", Png(small.scaled(30, 40)));
    std::string log;
    const MacroRunResult r = OpenInMacro(page, log);
    EXPECT_EQ(r.failedLines, 0) << r.lastError;
    auto* read = dynamic_cast<TReportDocument*>(WordServer.get());
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->Document()->toPlainText().contains(QStringLiteral("After")));
    const std::vector<QImage> pictures = Pictures(*read);
    ASSERT_EQ(pictures.size(), 5u);
    EXPECT_TRUE(pictures[0].isNull());
    EXPECT_TRUE(pictures[1].isNull());
    EXPECT_EQ(pictures[2].size(), QSize(40, 30));
    EXPECT_EQ(pictures[3].size(), QSize(40, 30));
    EXPECT_EQ(pictures[4].size(), QSize(160, 120));  // past the pixels of the report
    for (const std::string& note :
         {"The picture " + Path("fifo.png") + " of the report " + page + " was left out: it is not a regular file.",
          "The picture /dev/zero of the report " + page + " was left out: it is not a regular file.",
          "The picture " + Path("again.png") + " of the report " + page +
              " was left out: its 30 x 40 pixels pass the 2,400 that the pictures of a report may take in all."})
        EXPECT_NE(log.find(note), std::string::npos) << note << "\n" << log;
    SaveShownReport(*read, QStringLiteral("report_pictures_left_out.png"));
}

} // namespace
} // namespace kav

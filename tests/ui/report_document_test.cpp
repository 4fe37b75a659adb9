// Reports from outside, as WORD.FILEOPEN reads them (.odt and .htm files)
// and as the WORD paste commands take another program's copy: elements
// nested without end, tables that ask for millions of cells, pictures that
// decode to gigabytes and pictures that name a pipe or a device are refused
// or left out at once, and the program goes on.
#include "ui_test_support.h"

#include "crafted_pictures.h"
#include "tests/runtime/crafted_picture_bytes.h"

#include "platform/qt/qt_text.h"
#include "platform/testing/fakes.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "shell/macro_language.h"
#include "shell/report_writer.h"
#include "shell/ui/report_document.h"
#include "shell/ui/report_html_filter.h"
#include "shell/ui/report_html_shape.h"
#include "tests/runtime/zip_archive.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <fstream>
#include <functional>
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

std::string OdfContent(const std::string& body, const std::string& styles = {}, const std::string& prolog = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + prolog +
           "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
           "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
           "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\">" +
           (styles.empty() ? std::string() : "<office:automatic-styles>" + styles + "</office:automatic-styles>") +
           "<office:body><office:text>" + body + "</office:text></office:body></office:document-content>";
}

std::string Png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The bytes of a PNG picture whose header claims width x height pixels and
// whose data holds next to nothing.
std::string PngClaiming(std::uint32_t width, std::uint32_t height)
{
    const auto chunk = [](const std::string& type, const std::string& data) {
        std::string out;
        for (const std::uint32_t v : {static_cast<std::uint32_t>(data.size())})
            for (int shift = 24; shift >= 0; shift -= 8)
                out += static_cast<char>((v >> shift) & 0xFF);
        const std::string body = type + data;
        out += body;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((crc >> shift) & 0xFF);
        return out;
    };
    std::string header;
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += static_cast<char>((v >> shift) & 0xFF);
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    std::string raw(16, '\0');
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    packed.resize(packedSize);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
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
    // A crafted report, made when its case comes, and why it is refused.
    struct Refused {
        std::string name;
        std::function<std::string()> make;
        std::string refusal;
    };
    // Each report is refused as damaged with its reason, and no document is
    // left; how long the refusal took is shown.
    static void ExpectRefused(const std::vector<Refused>& cases)
    {
        for (const Refused& c : cases) {
            const std::string report = c.make();
            TReportDocument reader;
            std::string error;
            QElapsedTimer t;
            t.start();
            EXPECT_FALSE(reader.FileOpen(report, error)) << c.name;
            std::cout << c.name << " (" << fs::file_size(report) << " bytes) refused in " << t.elapsed() << " ms\n";
            EXPECT_EQ(error, "The report " + report + " could not be opened: it is damaged (" + c.refusal + ").")
                << c.name;
            EXPECT_EQ(reader.Document(), nullptr);
            fs::remove(report);
        }
    }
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
        return OdtOf(name, OdfContent(body), std::move(more));
    }
    // An .odt of a content.xml as it stands.
    std::string OdtOf(const std::string& name, const std::string& content, std::vector<testing::Member> more = {}) const
    {
        std::vector<testing::Member> members = {{"mimetype", "application/vnd.oasis.opendocument.text"},
                                                {"content.xml", content, true}};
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
// between pictures. (Each picture differs from the others in one pixel:
// the same bytes again are the same picture, decoded once.)
TEST_F(ReportFromOutside, PicturesPastThePixelsOfAReportBecomePlaceholders)
{
    std::string frames;
    std::vector<testing::Member> members;
    for (int k = 1; k <= 24; ++k) {
        QImage blank(5000, 5000, QImage::Format_Mono);
        blank.fill(0);
        blank.setPixel(k, 0, 1);
        const std::string name = "Pictures/p" + std::to_string(k) + ".png";
        frames += "<draw:frame><draw:image xlink:href=\"" + name + "\"/></draw:frame>";
        members.push_back({name, Png(blank), true});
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
    // Given in the page: a picture of its own (the same bytes again would be
    // the same picture, decoded and counted once).
    QImage given = small;
    given.fill(Qt::green);
    const QByteArray inline64 = QByteArray::fromStdString(Png(given)).toBase64();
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

// A content.xml that declares entities, each standing for ten of the one
// before, took 867 MB from 618 bytes as they were expanded. A report never
// needs a document type: one is refused as damaged before anything it
// declares is used, whatever it declares; an HTML page's document type
// (which Qt passes over) is not one.
TEST_F(ReportFromOutside, AReportWithADocumentTypeIsRefusedBeforeItsEntitiesAreUsed)
{
    std::string laughs = "<!DOCTYPE office:document-content [<!ENTITY a0 \"" + std::string(40, 'x') + "\">";
    for (int k = 1; k <= 8; ++k)
        laughs += "<!ENTITY a" + std::to_string(k) + " \"" + Repeat("&a" + std::to_string(k - 1) + ";", 10) + "\">";
    laughs += "]>";
    const struct {
        std::string name, content;
    } cases[] = {
        {"laughs.odt", OdfContent("<text:p>" + Repeat("&a8;", 10) + "</text:p>", {}, laughs)},
        {"plain.odt", OdfContent("<text:p>x</text:p>", {}, "<!-- made by hand --><!DOCTYPE office:document-content>")},
    };
    for (const auto& c : cases) {
        const std::string report = OdtOf(c.name, c.content);
        EXPECT_LT(fs::file_size(report), 1000u) << c.name;
        TReportDocument reader;
        std::string error;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(reader.FileOpen(report, error)) << c.name;
        EXPECT_EQ(error, "The report " + report +
                             " could not be opened: it is damaged (it holds a document type declaration, which no "
                             "report needs).");
        EXPECT_LT(t.elapsed(), 2000) << c.name;
        EXPECT_EQ(reader.Document(), nullptr);
    }
    const std::string page = Write("typed.html", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\">"
                                                 "<html><body><p>Typed</p></body></html>");
    TReportDocument reader;
    std::string error;
    ASSERT_TRUE(reader.FileOpen(page, error)) << error;
    EXPECT_EQ(reader.Document()->toPlainText(), QStringLiteral("Typed"));
}

// Small files that asked for what a report never holds: each bound was on
// the bytes, or on one count the last trial named, while what the reader
// built was not counted (727 MB for 18 KB of empty paragraphs, 41 s and
// 2.15 GB for a page of line breaks, a table of a million cells behind tag
// names that ended where the old shape check did not end them). Counted as
// each reader builds the report (an HTML page as Qt's parser reads it), each
// is refused as damaged within seconds, naming the bound.
TEST_F(ReportFromOutside, WhatAReportBuildsIsHeldToOneBudget)
{
    const std::string frame = "<draw:frame><draw:image xlink:href=\"p\"/></draw:frame>";
    const std::string oneCell = "<table:table><table:table-row><table:table-cell><text:p>1</text:p>"
                                "</table:table-cell></table:table-row></table:table>";
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::black);
    const std::vector<testing::Member> picture = {{"p", Png(pixel), true}};
    std::string styles;
    for (int k = 0; k < 250000; ++k)
        styles += "<style:style style:name=\"P" + std::to_string(k) +
                  "\"><style:text-properties fo:font-weight=\"bold\"/></style:style>";
    std::string missing;
    for (int k = 0; k < 10000; ++k)
        missing += "<img src=\"missing" + std::to_string(k) + ".png\">";
    std::string rules;
    for (int k = 0; k < 1000; ++k)
        rules += "*{color:red}";
    const std::string nested = "its elements nest deeper than 256";
    const std::vector<Refused> cases = {
        {"paragraphs.odt", [&] { return Odt("paragraphs.odt", Repeat("<text:p/>", 1000000)); },
         "it holds more than the 200,000 paragraphs that a report may hold"},
        {"frames.odt", [&] { return Odt("frames.odt", "<text:p>" + Repeat(frame, 1000000) + "</text:p>", picture); },
         "it shows pictures in more than the 10,000 places that a report may show them"},
        {"tables.odt", [&] { return Odt("tables.odt", Repeat(oneCell, 199999)); },
         "it holds more than the 2,000 tables that a report may hold"},
        {"paragraph.odt",
         [&] { return Odt("paragraph.odt", "<text:p>" + std::string((64u << 20) - 1024, 'x') + "</text:p>"); },
         "it holds more than the 4,000,000 characters that a report may hold"},
        {"styles.odt", [&] { return OdtOf("styles.odt", OdfContent("<text:p>x</text:p>", styles)); },
         "it holds more than the 10,000 styles that a report may hold"},
        {"unknown.odt",
         [&] { return Odt("unknown.odt", "<text:p>" + Repeat("<x>", 1000000) + Repeat("</x>", 1000000) + "</text:p>"); },
         nested},
        {"breaks.html", [&] { return Write("breaks.html", "<html><body>" + Repeat("<br>", 1000000) + "</body></html>"); },
         "it holds more than the 80,000 elements that a report may hold"},
        {"bodies.html", [&] { return Write("bodies.html", "<html>" + Repeat("<body>", 100000) + "x</html>"); }, nested},
        {"items.html", [&] { return Write("items.html", "<html><body>" + Repeat("<li>", 100000) + "x</body></html>"); },
         "it holds more than the 80,000 elements that a report may hold"},
        {"options.html", [&] { return Write("options.html", "<select>" + Repeat("<option>", 100000) + "</select>"); },
         nested},
        {"missing.html", [&] { return Write("missing.html", "<html><body><p>" + missing + "</p></body></html>"); },
         "placing its pictures in their paragraphs takes more than the 1,000,000 steps that a report may take"},
        {"feeds.html", [&] { return Write("feeds.html", "<table><tr>" + Repeat("<td\f/>", 1000) + Repeat("<tr>", 999)); },
         "a table of 1,000 rows and 1,000 columns has more than the 50,000 cells that a table of a report holds"},
        {"references.html",
         [&] { return Write("references.html", "<table><tr>" + Repeat("<t&#100;/>", 1000) + Repeat("<tr>", 999)); },
         "a table of 1,000 rows and 1,000 columns has more than the 50,000 cells that a table of a report holds"},
        {"rules.html",
         [&] {
             return Write("rules.html", "<style>" + rules + "</style>" + Repeat("<div>", 200) +
                                            Repeat("<span>x</span>", 500) + Repeat("</div>", 200));
         },
         "matching its style rules to its elements takes more than the 5,000,000 steps that a report may take"},
    };
    ExpectRefused(cases);
}

// Small files that asked Qt's text engine for work growing faster than the
// file: a style rule of 20,000 selectors over 2,000 paragraphs (56 KB, past
// 60 s at 688 MB), 50,000 font families (past 60 s), one ODF element with
// 100,000 attributes (65 s), 120,000 namespace declarations (98 s, 884 MB), a
// 4 MB style attribute (1.1 GB), 70,000 spans each of a format of its own
// (1.3 GB when saved as ODF text) and 400,000 line breaks of ODF (18 KB,
// 725 MB). Each is counted by the program's reader before Qt sees any of it
// and refused with its reason; the report after it reads and saves.
TEST_F(ReportFromOutside, WorkQtWouldDoIsCountedBeforeItSeesTheReport)
{
    std::string selectors = "p";
    for (int k = 1; k < 20000; ++k)
        selectors += ",p";
    std::string families = "f0";
    for (int k = 1; k < 50000; ++k)
        families += ",f" + std::to_string(k);
    std::string attributes;
    for (int k = 0; k < 100000; ++k)
        attributes += " a" + std::to_string(k) + "=\"1\"";
    std::string namespaces;
    for (int k = 0; k < 120000; ++k)
        namespaces += " xmlns:n" + std::to_string(k) + "=\"u" + std::to_string(k) + "\"";
    std::string spans, odfSpans, odfStyles;
    for (int k = 0; k < 70000; ++k) {
        char colour[8];
        std::snprintf(colour, sizeof colour, "%06x", k);
        spans += "<span style=\"color:#" + std::string(colour) + "\">x</span>";
        odfSpans += "<text:span text:style-name=\"T" + std::to_string(k % 5000) + "\">x</text:span>";
        if (k < 5000)
            odfStyles += "<style:style style:name=\"T" + std::to_string(k) + "\"><style:text-properties fo:color=\"#" +
                         colour + "\"/></style:style>";
    }
    const std::string spansPast = "it holds more than the 10,000 spans of text with a format of their own that a "
                                  "report may hold";
    const std::vector<Refused> cases = {
        {"selectors.htm",
         [&] { return Write("selectors.htm", "<style>" + selectors + "{color:red}</style>" + Repeat("<p>x</p>", 2000)); },
         "its style rules have more than the 10,000 selectors that a report may hold"},
        {"families.htm",
         [&] {
             return Write("families.htm",
                          Repeat("<p style=\"font-family:" + Repeat("f,", 19) + "f\">x</p>", 2500));
         },
         "its font lists name more than the 20,000 font families that a report may name"},
        {"sheet families.htm",
         [&] { return Write("sheet.htm", "<style>p{font-family:" + families + "}</style><p>x</p>"); },
         "its font lists name more than the 20,000 font families that a report may name"},
        {"attributes.odt", [&] { return Odt("attributes.odt", "<text:p" + attributes + ">x</text:p>"); },
         "an element of it has more than the 256 attributes that an element of a report may have"},
        {"namespaces.odt", [&] { return Odt("namespaces.odt", "<text:p" + namespaces + ">x</text:p>"); },
         "it declares more than the 256 namespaces that a report may declare at once"},
        {"style.htm", [&] { return Write("style.htm", "<p style=\"" + Repeat("color:red;", 419431) + "\">x</p>"); },
         "a style of it is longer than the 65,536 characters that the style of an element of a report may take"},
        {"spans.htm", [&] { return Write("spans.htm", "<p>" + spans + "</p>"); }, spansPast},
        {"spans.odt",
         [&] { return OdtOf("spans.odt", OdfContent("<text:p>" + odfSpans + "</text:p>", odfStyles)); }, spansPast},
        {"breaks.odt", [&] { return Odt("breaks.odt", "<text:p>" + Repeat("<text:line-break/>", 400000) + "</text:p>"); },
         "it holds more than the 200,000 paragraphs that a report may hold"},
        // Inside the bound of each part, past the budget of them all.
        {"all.odt",
         [&] {
             return Odt("all.odt", Repeat("<text:p a=\"1\" b=\"1\" c=\"1\" d=\"1\" e=\"1\">" +
                                              std::string(21, 'x') + "</text:p>",
                                          190000));
         },
         "what it asks to be built (its elements, attributes, styles, selectors, font families, spans, cells and "
         "characters together) passes the 8,000,000 that a report may ask for in all"},
    };
    ExpectRefused(cases);
}

// What Qt's importer is given of a page: the elements as they stand, only
// the attributes and style properties that Qt shows, a font list cut to its
// first families, each property once (the last given), style rules without
// at-rules or comments; a report of the program's own as HTML comes out as
// it went in.
TEST_F(ReportFromOutside, QtIsGivenOnlyWhatAReportNeedsOfAPage)
{
    std::string families = "a";
    for (char c = 'b'; c <= 'l'; ++c)
        families += std::string(",") + c;
    const struct {
        std::string page;
        std::string given;
    } cases[] = {
        {"<p onclick=\"x()\" align=center>t</p>", "<p align=\"center\">t</p>"},
        {"<p style=\"color:red; behavior:url(x); color:blue\">t</p>", "<p style=\"color:blue;\">t</p>"},
        {"<span style=\"font-family:" + families + "\">t</span>",
         "<span style=\"font-family:a,b,c,d,e,f,g,h;\">t</span>"},
        {"<style>@import url(x.css); /* c */ p, li { white-space: pre-wrap; }</style><p>t",
         "<style>p, li { white-space:pre-wrap; }\n</style><p>t"},
        {"<!-- c --><!DOCTYPE html><t&#100; rowspan=9999999>x", "<td rowspan=\"50000\">x"},
        {"<img src=\"a&amp;b.png\" width=3/>", "<img src=\"a&amp;b.png\" width=\"3\" />"},
    };
    for (const auto& c : cases) {
        ReportBudget budget;
        QString given;
        ASSERT_TRUE(FilterHtmlReport(QString::fromStdString(c.page), budget, given)) << c.page;
        EXPECT_EQ(given.toStdString(), c.given) << c.page;
    }
    // The program's own page: headings, formats, blanks kept, a table with
    // spans, a list, a picture.
    QTextDocument made;
    QTextCursor cursor(&made);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    cursor.insertText(QStringLiteral("Heat   flow "), bold);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    italic.setForeground(QColor(200, 0, 0));
    cursor.insertText(QStringLiteral("through the fin"), italic);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.insertBlock(centred);
    cursor.insertText(QStringLiteral("T [C]\tP [kPa]"));
    QTextTable* table = cursor.insertTable(3, 3);
    table->mergeCells(0, 0, 2, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("spanned"));
    table->cellAt(2, 2).firstCursorPosition().insertText(QStringLiteral("1.5"));
    cursor.movePosition(QTextCursor::End);
    cursor.insertList(QTextListFormat::ListDecimal);
    cursor.insertText(QStringLiteral("item"));
    cursor.insertBlock();
    QTextImageFormat picture;
    picture.setName(QStringLiteral("p.png"));
    picture.setWidth(40);
    cursor.insertImage(picture);
    const QString html = made.toHtml();
    ReportBudget budget;
    QString given;
    ASSERT_TRUE(FilterHtmlReport(html, budget, given)) << budget.Refusal();
    QTextDocument direct, filtered;
    direct.setHtml(html);
    filtered.setHtml(given);
    EXPECT_EQ(filtered.toHtml(), direct.toHtml());
}

// Up to each bound a report reads: as many tables, styles and places that
// show a picture as a report may hold, and one more of any is refused.
TEST_F(ReportFromOutside, AReportAtItsBoundsReads)
{
    const std::string frame = "<draw:frame><draw:image xlink:href=\"p\"/></draw:frame>";
    const std::string oneCell = "<table:table><table:table-row><table:table-cell><text:p>1</text:p>"
                                "</table:table-cell></table:table-row></table:table>";
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::black);
    const std::vector<testing::Member> picture = {{"p", Png(pixel), true}};
    const auto styles = [](int n) {
        std::string out;
        for (int k = 0; k < n; ++k)
            out += "<style:style style:name=\"P" + std::to_string(k) + "\"/>";
        return out;
    };
    const struct {
        std::string name;
        std::function<std::string(int)> make;
        int bound;
        std::string refusal;
    } cases[] = {
        {"tables", [&](int n) { return Odt("tables.odt", Repeat(oneCell, n)); }, 2000,
         "it holds more than the 2,000 tables that a report may hold"},
        {"styles", [&](int n) { return OdtOf("styles.odt", OdfContent("<text:p>x</text:p>", styles(n))); }, 10000,
         "it holds more than the 10,000 styles that a report may hold"},
        {"frames", [&](int n) { return Odt("frames.odt", "<text:p>" + Repeat(frame, n) + "</text:p>", picture); },
         10000, "it shows pictures in more than the 10,000 places that a report may show them"},
        // A line break is an element, and the text after it one more.
        {"page", [&](int n) { return Write("page.html", Repeat("<br>", n - 1)); }, 80000,
         "it holds more than the 80,000 elements that a report may hold"},
    };
    for (const auto& c : cases) {
        TReportDocument reader;
        std::string error;
        const std::string at = c.make(c.bound);
        EXPECT_TRUE(reader.FileOpen(at, error)) << c.name << ": " << error;
        const std::string past = c.make(c.bound + 2);
        EXPECT_FALSE(reader.FileOpen(past, error)) << c.name;
        EXPECT_NE(error.find(c.refusal), std::string::npos) << c.name << ": " << error;
    }
}

// 1,000 pictures whose headers claimed 8001 x 8001 pixels each got a
// placeholder of their own (10,000 of them took 116 s and 1.7 GB): the
// pictures past the pixels of a report share one placeholder, the log names
// the first ten and counts the rest, and the pictures a report names are
// counted (one more than it may hold is refused).
TEST_F(ReportFromOutside, PicturesPastTheBoundShareOnePlaceholderAndAreCounted)
{
    const std::string claim = PngClaiming(8001, 8001);
    const auto report = [&](const std::string& name, int n) {
        std::string frames;
        std::vector<testing::Member> members;
        for (int k = 0; k < n; ++k) {
            const std::string entry = "Pictures/b" + std::to_string(k) + ".png";
            frames += "<draw:frame><draw:image xlink:href=\"" + entry + "\"/></draw:frame>";
            members.push_back({entry, claim, true});
        }
        return Odt(name, "<text:p>" + frames + "</text:p>", members);
    };
    const std::string thousand = report("thousand.odt", 1000);
    std::string log;
    QElapsedTimer t;
    t.start();
    const MacroRunResult r = OpenInMacro(thousand, log);
    std::cout << "1,000 pictures of 8001 x 8001 read in " << t.elapsed() << " ms\n";
    EXPECT_EQ(r.failedLines, 0) << r.lastError;
    auto* read = dynamic_cast<TReportDocument*>(WordServer.get());
    ASSERT_NE(read, nullptr);
    const std::vector<QImage> pictures = Pictures(*read);
    ASSERT_EQ(pictures.size(), 1000u);
    for (const QImage& p : pictures) {
        EXPECT_EQ(p.size(), QSize(160, 120));
        EXPECT_EQ(p.cacheKey(), pictures.front().cacheKey());  // one image
    }
    for (int k = 0; k < 10; ++k)
        EXPECT_NE(log.find("The picture Pictures/b" + std::to_string(k) + ".png of the report " + thousand +
                           " was left out: its 8,001 x 8,001 pixels pass the 64,000,000 that the pictures of a "
                           "report may take in all."),
                  std::string::npos)
            << k;
    EXPECT_EQ(log.find("Pictures/b10.png"), std::string::npos);
    EXPECT_NE(log.find("990 more pictures of the report " + thousand + " were left out."), std::string::npos) << log;

    const std::string more = report("more.odt", 1001);
    TReportDocument reader;
    std::string error;
    EXPECT_FALSE(reader.FileOpen(more, error));
    EXPECT_EQ(error, "The report " + more +
                         " could not be opened: it is damaged (it names more than the 1,000 pictures that a report "
                         "may hold).");
}

// A picture of exactly the pixels that the pictures of a report may take
// (8000 x 8000) was refused as unreadable: the decoder's memory bound was
// rounded down below the picture it had to admit. It is read whole, one
// pixel more is a placeholder, and Qt's bound for every other picture of
// the program is what it was before the report was read.
TEST_F(ReportFromOutside, APictureOfExactlyTheBoundIsRead)
{
    const int allocation = QImageReader::allocationLimit();
    for (const QSize size : {QSize(8000, 8000), QSize(8001, 8000)}) {
        QImage image(size, QImage::Format_Mono);
        image.fill(1);
        const std::string report =
            Odt("bound.odt", "<text:p><draw:frame><draw:image xlink:href=\"Pictures/p.png\"/></draw:frame></text:p>",
                {{"Pictures/p.png", Png(image), true}});
        TReportDocument reader;
        std::string error;
        ASSERT_TRUE(reader.FileOpen(report, error)) << error;
        const std::vector<QImage> pictures = Pictures(reader);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].size(), size == QSize(8000, 8000) ? size : QSize(160, 120));
        EXPECT_EQ(QImageReader::allocationLimit(), allocation);
    }
}

// Two different pictures of a report whose std::hash values were the same
// (a pair made in milliseconds) were shown, printed and saved to ODF text
// with the first one's pixels. A picture is known by its bytes: the red
// picture and the blue one, packed in an .odt or given in an HTML page,
// each keep their colour as read, and in the .odt the report is saved to.
TEST_F(ReportFromOutside, TwoPicturesOfOneWeakHashAreTwoPictures)
{
    const testing::SameHashPair pair = testing::SameHashSvgPictures("#ff0000", "#0000ff", 40, 30);
    ASSERT_NE(pair.first, pair.second);
    ASSERT_EQ(std::hash<std::string_view>{}(pair.first), std::hash<std::string_view>{}(pair.second));
    const std::string odt =
        Odt("pair.odt",
            "<text:p><draw:frame><draw:image xlink:href=\"Pictures/a.svg\"/></draw:frame>"
            "<draw:frame><draw:image xlink:href=\"Pictures/b.svg\"/></draw:frame></text:p>",
            {{"Pictures/a.svg", pair.first, true}, {"Pictures/b.svg", pair.second, true}});
    const std::string html = Write("pair.html", "<html><body><img src=\"data:image/svg+xml;base64," +
                                                    testing::Base64(pair.first) + "\"><img src=\"data:image/svg+xml;base64," +
                                                    testing::Base64(pair.second) + "\"></body></html>");
    const auto colours = [](const TReportDocument& report) {
        std::vector<std::string> out;
        for (const QImage& p : Pictures(report))
            out.push_back(p.isNull() ? std::string("none") : p.pixelColor(20, 15).name().toStdString());
        return out;
    };
    const std::vector<std::string> redThenBlue = {"#ff0000", "#0000ff"};
    for (const std::string& report : {odt, html}) {
        TReportDocument reader;
        std::string error;
        ASSERT_TRUE(reader.FileOpen(report, error)) << error;
        EXPECT_EQ(colours(reader), redThenBlue) << report;
        ASSERT_TRUE(reader.FileSaveAs(Path("saved.odt"), error)) << error;
        TReportDocument saved;
        ASSERT_TRUE(saved.FileOpen(Path("saved.odt"), error)) << error;
        EXPECT_EQ(colours(saved), redThenBlue) << report;
    }
}

// The tables Qt's importer makes of an HTML page, and their cells, are the
// ones counted before it makes them, whatever the page's form: stray cells
// and rows in tables of Qt's own, row groups, spans over rows and columns,
// nested tables, and tag names as Qt ends them (at any blank, quoted,
// written with character references, in capitals, after "< ").
TEST_F(ReportFromOutside, AnHtmlPageIsCountedAsQtBuildsIt)
{
    const std::string pages[] = {
        "<table><tr><td>a<td>b</table>",
        "<td>a<td>b<tr><td>c",
        "<tr><td>a</tr><p>after",
        "<table><thead><tr><th>h</thead><tbody><tr><td>a<td>b</tbody><tfoot><tr><td>f</tfoot></table>",
        "<table><tr><td rowspan=3>a<td>b<tr><td>c<tr><td>d<td>e</table>",
        "<table><tr><td colspan=\"4\">a<tr><td>b</table><table><tr><td colspan=999>x<td>y</table>",
        "<TABLE><TR><TD>A<TD\f>B<Td\t/>C</TABLE>",
        "<table><tr><\"td\">a<t&#100;>b<t&#x64;>c</table>",
        "<table><tr><td><table><tr><td>x<td>y</table><td>z<tr><td>w</table>",
        "<table><tr><td>a</td></tr></table><table><tr><td>b<td>c</table>",
        "<p>1 < td>2</p><table><tr><td/><td/><td/></tr></table>",
        "<table><caption>c</caption><tr><td>x</table><dl><td>y</dl>",
        "<!-- <td>a --><table><tr><td>a<!-- </table> --><td>b</table>",
        "<style>td { color: red }</style><table><tr><td>a</td ><td>b</ td></table>",
        "<ul><li><table><tr><td>1<li>2<td>3</table></ul>",
        "<table><tr>" + Repeat("<td\f/>", 10) + Repeat("<tr>", 9) + "</table>",
    };
    for (const std::string& page : pages) {
        const QString html = QString::fromStdString(page);
        ReportBudget budget;
        ASSERT_TRUE(CountHtmlReport(html, budget)) << page << ": " << budget.Refusal();
        QTextDocument document;
        document.setHtml(html);
        std::int64_t cells = 0;
        std::vector<QTextFrame*> frames = {document.rootFrame()};
        while (!frames.empty()) {
            QTextFrame* frame = frames.back();
            frames.pop_back();
            if (auto* table = qobject_cast<QTextTable*>(frame))
                cells += static_cast<std::int64_t>(table->rows()) * table->columns();
            for (QTextFrame* child : frame->childFrames())
                frames.push_back(child);
        }
        EXPECT_EQ(budget.Used(ReportPart::Cell), cells) << page;
    }
}

// The largest report users make reads whole under every bound: 200 pages of
// a heading, three paragraphs and a table of 100 cells each, and a plot on
// every other page, written by the program as ODF text and as HTML.
TEST_F(ReportFromOutside, AReportOfTwoHundredPagesReads)
{
    TReportDocument writer;
    std::string error;
    ASSERT_TRUE(writer.FileNew("Normal", error));
    QImage plot(200, 120, QImage::Format_RGB32);
    std::string words;
    while (words.size() < 600)
        words += "the heat flow through the fin's base rises with its conductivity; ";
    for (int page = 1; page <= 200; ++page) {
        writer.Insert("Case " + std::to_string(page) + "\r", error);
        for (int k = 1; k <= 3; ++k)
            writer.Insert(words + "\r", error);
        QString table;
        for (int r = 0; r < 20; ++r)
            table += QStringLiteral("%1\t%2\t%3\t%4\t%5\n").arg(r).arg(page).arg(r * 1.5).arg(r * 2.25).arg(-r);
        QGuiApplication::clipboard()->setText(table);
        ASSERT_TRUE(writer.PasteSpecial(rpText, error)) << error;
        writer.Insert("", error);
        if (page % 2 == 0) {
            plot.fill(QColor(page, 255 - page, 128));
            QGuiApplication::clipboard()->setImage(plot);
            ASSERT_TRUE(writer.PasteSpecial(rpBitmap, error)) << error;
        }
    }
    for (const std::string name : {"long.odt", "long.htm"}) {
        ASSERT_TRUE(writer.FileSaveAs(Path(name), error)) << error;
        TReportDocument reader;
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(reader.FileOpen(Path(name), error)) << name << ": " << error;
        std::cout << name << " of 200 pages read in " << t.elapsed() << " ms\n";
        int tables = 0;
        for (QTextFrame* frame : reader.Document()->rootFrame()->childFrames())
            if (auto* table = qobject_cast<QTextTable*>(frame)) {
                ++tables;
                EXPECT_EQ(table->rows() * table->columns(), 100) << name;
            }
        EXPECT_EQ(tables, 200) << name;
        EXPECT_EQ(Pictures(reader).size(), 100u) << name;
        const QString text = reader.Document()->toPlainText();
        EXPECT_TRUE(text.contains(QStringLiteral("Case 200"))) << name;
        EXPECT_EQ(text.count(QString::fromStdString(words).trimmed()), 600) << name;
    }
}

// One cell spanning 5,000 columns (92 bytes) took 31.7 s to save as ODF
// text, a row of 5,000 cells 37.2 s: Qt's writer goes over the columns of a
// table it built from a page once for each of them. A table's columns, spans
// and the columns that cells spanning rows take in the rows below included,
// are held to 1,000 where the page is read, and the columns of all its
// tables to the steps saving them may take; a table at the bound reads and
// saves.
TEST_F(ReportFromOutside, TheColumnsOfAReportsTablesAreHeldToWhatSavingThemTakes)
{
    const std::string wide = "a row of one of its tables spans more than the 1,000 columns that a table of a report "
                             "holds";
    const std::string spanning = "<table><tr><td colspan=1000>x</table>";
    const std::vector<Refused> cases = {
        {"span.htm",
         [&] { return Write("span.htm", "<html><body><table><tr><td colspan=5000>x</td></tr></table></body></html>"); },
         wide},
        {"cells.htm", [&] { return Write("cells.htm", "<table><tr>" + Repeat("<td>1</td>", 5000) + "</tr></table>"); },
         wide},
        {"rows.htm",
         [&] { return Write("rows.htm", "<table><tr><td rowspan=2 colspan=600>a<td>b<tr><td colspan=401>c</table>"); },
         wide},
        // Qt would take 20,480 of them.
        {"clamped.htm", [&] { return Write("clamped.htm", "<table><tr><td colspan=99999>x</table>"); }, wide},
        {"tables.htm", [&] { return Write("tables.htm", Repeat(spanning, 5)); },
         "saving the columns of its tables takes more than the 4,000,000 steps that a report may take"},
    };
    ExpectRefused(cases);
    // The columns of four such tables are what saving them may take.
    for (const int tables : {4, 5}) {
        ReportBudget budget;
        EXPECT_EQ(CountHtmlReport(QString::fromStdString(Repeat(spanning, tables)), budget), tables == 4)
            << budget.Refusal();
    }

    // At the bound: the cell spanning rows takes 600 columns of the second
    // row, which has 1,000.
    const std::string page =
        Write("bound.htm", "<table><tr><td rowspan=2 colspan=600>a<td>b<tr><td colspan=400>c</table>" + spanning);
    TReportDocument reader;
    std::string error;
    ASSERT_TRUE(reader.FileOpen(page, error)) << error;
    std::vector<int> columns;
    for (QTextFrame* frame : reader.Document()->rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame))
            columns.push_back(table->columns());
    EXPECT_EQ(columns, (std::vector<int>{1000, 1000}));
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(reader.FileSaveAs(Path("bound.odt"), error)) << error;
    std::cout << "two tables of 1,000 columns saved as ODF text in " << t.elapsed() << " ms\n";

    // Another program's copy is held to the same bound.
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<table><tr><td colspan=5000>x</td></tr></table>"));
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_FALSE(reader.PasteSpecial(rpRtf, error));
    EXPECT_EQ(error, "The clipboard was not pasted: " + wide + ".");
}

// A style sheet of 262,144 at-rules (1 MB) took past 40 s: each rule looked
// for a comment up to the sheet's end, and the rules left out (at-rules,
// rules holding a block) were never counted. The sheet is read in one pass
// and every rule counts against the styles of a report, those left out too;
// comments, at-rules and blocks between the rules leave Qt the rules it was
// given before.
TEST_F(ReportFromOutside, EveryRuleOfAStyleSheetCountsInOnePass)
{
    const std::string styles = "it holds more than the 10,000 styles that a report may hold";
    const std::vector<Refused> cases = {
        {"at-rules.htm", [&] { return Write("at-rules.htm", "<style>" + Repeat("@a{}", 262144) + "</style><p>x</p>"); },
         styles},
        {"blocks.htm", [&] { return Write("blocks.htm", "<style>" + Repeat("p{a{}}", 10001) + "</style><p>x</p>"); },
         styles},
        {"mixed.htm",
         [&] {
             return Write("mixed.htm",
                          "<style>" + Repeat("/* c */@media print{p{color:red}}p{color:blue}", 5001) + "</style><p>x");
         },
         styles},
    };
    ExpectRefused(cases);
    const struct {
        std::string page, given;
    } sheets[] = {
        {"<style>/* a */ p { color: red } /* b { */ @media x { q { color: blue } } li{color:green}/* end</style>",
         "<style>p { color:red; }\nli { color:green; }\n</style>"},
        {"<style>@font-face{font-family:x}/**/td{color:red}/*{*/th{{}}</style>",
         "<style>td { color:red; }\n</style>"},
    };
    for (const auto& c : sheets) {
        ReportBudget budget;
        QString given;
        ASSERT_TRUE(FilterHtmlReport(QString::fromStdString(c.page), budget, given)) << c.page;
        EXPECT_EQ(given.toStdString(), c.given) << c.page;
    }
    // Up to the bound a sheet reads, at-rules and all.
    const std::string at = Write("at.htm", "<style>" + Repeat("@a{}", 9999) + "p{color:red}</style><p>x</p>");
    TReportDocument reader;
    std::string error;
    EXPECT_TRUE(reader.FileOpen(at, error)) << error;
}

// A progressive JPEG picture of 4,000 x 4,000 pixels with 20,000 scans that
// hold nothing (280 KB), packed in an .odt or beside an HTML page, took past
// 25 s: its decoder goes over every block of the picture once per scan. A
// JPEG picture's scans are counted before it is decoded, and one whose scans
// take more steps than the pictures of a report may take in all is left out
// with a note; the pictures read before it keep what they took.
TEST_F(ReportFromOutside, APictureWhoseScansTakeTooLongIsLeftOutWithANote)
{
    const QImage grey = testing::GreyPicture(1000, 1000, 40);
    const QByteArray plain = testing::ProgressiveJpeg(grey);          // 6 scans, 6,000,000 steps
    const QByteArray many = testing::ProgressiveJpeg(grey, 2100);     // 2,106 scans
    const QByteArray half = testing::ProgressiveJpeg(grey, 1194);     // 1,200 scans
    // The same scans again, of another picture (the same bytes again would be
    // the same picture, decoded once).
    const QByteArray again = testing::ProgressiveJpeg(testing::GreyPicture(1000, 1000, 41), 1194);
    const QByteArray huge = testing::ProgressiveJpeg(testing::GreyPicture(4000, 4000, 40), 20000);
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_LT(huge.size(), 300000);
    const struct {
        std::string name;
        QByteArray bytes;
    } pictures[] = {{"plain", plain}, {"many", many}, {"huge", huge}, {"half", half}, {"again", again}};
    std::string frames;
    std::vector<testing::Member> members;
    for (const auto& p : pictures) {
        frames += "<draw:frame><draw:image xlink:href=\"Pictures/" + p.name + ".jpg\"/></draw:frame>";
        members.push_back({"Pictures/" + p.name + ".jpg", p.bytes.toStdString(), true});
    }
    const std::string report = Odt("scans.odt", "<text:p>" + frames + "</text:p>", members);
    std::string log;
    QElapsedTimer t;
    t.start();
    const MacroRunResult r = OpenInMacro(report, log);
    std::cout << "pictures of 2,106 and 20,006 scans read in " << t.elapsed() << " ms\n";
    EXPECT_EQ(r.failedLines, 0) << r.lastError;
    auto* read = dynamic_cast<TReportDocument*>(WordServer.get());
    ASSERT_NE(read, nullptr);
    const std::vector<QImage> shown = Pictures(*read);
    ASSERT_EQ(shown.size(), 5u);
    const QSize placeholder(160, 120), whole(1000, 1000);
    EXPECT_EQ(shown[0].size(), whole);
    EXPECT_EQ(shown[1].size(), placeholder);
    EXPECT_EQ(shown[2].size(), placeholder);
    EXPECT_EQ(shown[3].size(), whole);
    EXPECT_EQ(shown[4].size(), placeholder);  // what is left after the first half is less than the second
    const std::string past = " steps of decoding that the pictures of a report may take in all.";
    for (const std::string& note :
         {"The picture Pictures/many.jpg of the report " + report +
              " was left out: its 2,106 scans of 1,000 x 1,000 pixels take more than the 2,000,000,000" + past,
          "The picture Pictures/huge.jpg of the report " + report +
              " was left out: its 20,006 scans of 4,000 x 4,000 pixels take more than the 2,000,000,000" + past,
          "The picture Pictures/again.jpg of the report " + report +
              " was left out: its 1,200 scans of 1,000 x 1,000 pixels take more than the 2,000,000,000" + past})
        EXPECT_NE(log.find(note), std::string::npos) << note << "\n" << log;

    // Beside an HTML page.
    Write("huge.jpg", huge.toStdString());
    const std::string page = Write("scans.html", "<p>Before</p><img src=\"huge.jpg\"><p>After</p>");
    const MacroRunResult html = OpenInMacro(page, log);
    EXPECT_EQ(html.failedLines, 0) << html.lastError;
    read = dynamic_cast<TReportDocument*>(WordServer.get());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(Pictures(*read).size(), 1u);
    EXPECT_EQ(Pictures(*read)[0].size(), placeholder);
    EXPECT_NE(log.find("The picture " + Path("huge.jpg") + " of the report " + page +
                       " was left out: its 20,006 scans of 4,000 x 4,000 pixels take more than the 2,000,000,000" +
                       past),
              std::string::npos)
        << log;
}

// A 574-byte JPEG picture that does 1,980,000,000 steps and then fails,
// named under 200 addresses of an HTML page or packed 200 times in an .odt,
// was killed at 60 s: the budget was charged only for pictures that decode.
// Each such picture here (1,000 x 1,000 grey pixels, 1,000 scans more than
// the encoder wrote and a last one naming a component the frame does not
// have) takes 1,006 scans of 1,000,000 steps and 1,000,000 for the pixels
// put out, charged before its decoder is called: the first is decoded (and
// fails, left out without a word), each other one is left out before any
// decoder starts. The same bytes under 200 names are one picture, decoded
// once.
TEST_F(ReportFromOutside, APicturesDecodingIsChargedBeforeItsDecoderIsCalled)
{
    const QByteArray failing = testing::FailingJpeg(testing::GreyPicture(1000, 1000, 40), 1000);
    ASSERT_FALSE(failing.isEmpty());
    std::string frames;
    std::vector<testing::Member> members;
    for (int k = 0; k < 200; ++k) {
        const std::string name = "Pictures/f" + std::to_string(k) + ".jpg";
        frames += "<draw:frame><draw:image xlink:href=\"" + name + "\"/></draw:frame>";
        members.push_back({name, testing::WithComment(failing, k).toStdString(), true});
    }
    const std::string report = Odt("failing.odt", "<text:p>" + frames + "</text:p>", members);
    std::string log;
    const MacroRunResult r = OpenInMacro(report, log);
    EXPECT_EQ(r.failedLines, 0) << r.lastError;
    auto* read = dynamic_cast<TReportDocument*>(WordServer.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->PicturesRead().budget.decodersStarted, 1);
    EXPECT_EQ(read->PicturesRead().budget.workLeft, 2000000000 - 1007000000);
    const std::vector<QImage> shown = Pictures(*read);
    ASSERT_EQ(shown.size(), 199u);
    for (const QImage& p : shown)
        EXPECT_EQ(p.size(), QSize(160, 120));
    EXPECT_NE(log.find("The picture Pictures/f1.jpg of the report " + report +
                       " was left out: its 1,006 scans of 1,000 x 1,000 pixels take more than the 2,000,000,000 steps "
                       "of decoding that the pictures of a report may take in all."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("189 more pictures of the report " + report + " were left out."), std::string::npos) << log;

    // The same bytes under 200 names beside an HTML page.
    std::string images;
    for (int k = 0; k < 200; ++k) {
        Write("same" + std::to_string(k) + ".jpg", failing.toStdString());
        images += "<img src=\"same" + std::to_string(k) + ".jpg\">";
    }
    const std::string page = Write("same.html", "<p>Before</p>" + images + "<p>After</p>");
    const MacroRunResult html = OpenInMacro(page, log);
    EXPECT_EQ(html.failedLines, 0) << html.lastError;
    read = dynamic_cast<TReportDocument*>(WordServer.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->PicturesRead().budget.decodersStarted, 1);
    EXPECT_NE(log.find("The picture " + Path("same7.jpg") + " of the report " + page +
                       " was left out: it is no picture that KAV can read."),
              std::string::npos)
        << log;
}

// What a report's pictures hold beyond their pixels is bounded before it is
// read or drawn: an SVG picture of 2,000 x 2,000 pixels with 20,000
// rectangles took 48.8 s, one path of 200,000 segments or 20,000 texts past
// 40 s; a 227-byte progressive CMYK JPEG picture of 8,000 x 8,000 pixels
// peaked at 925 MB, its decoder keeping every coefficient (two bytes for
// each of 4 x 64,000,000 samples) beside the image's 256,000,000 bytes: 733
// MB. A PNG picture of 10 x 10 pixels with 999 zTXt chunks of 2 MB each
// took 24-29 s; its decoder is given the picture without them, and it reads.
TEST_F(ReportFromOutside, WhatAPictureHoldsBeyondItsPixelsIsBoundedBeforeItIsRead)
{
    std::vector<std::uint8_t> cmyk = testing::ProgressiveFrame(8000, 8000, 4);
    for (std::uint8_t c = 1; c <= 4; ++c)
        testing::JpegScan(cmyk, c);
    cmyk.insert(cmyk.end(), {0xFF, 0xD9});
    const std::vector<std::uint8_t> texts = testing::PngWithTexts(10, 10, 999, 2000000);
    const std::string rect = "<rect x=\"0\" y=\"0\" width=\"2000\" height=\"2000\" fill=\"red\"/>";
    const struct {
        std::string name, bytes, note;  // no note: read
    } pictures[] = {
        {"rects.svg", testing::Svg(testing::Repeat(rect, 20000)),
         "its 20,001 elements pass the 10,000 that an SVG picture may hold."},
        {"path.svg", testing::SvgPath(200000),
         "its paths hold 400,002 numbers, more than the 100,000 that an SVG picture may hold."},
        {"texts.svg", testing::Svg(testing::Repeat("<text x=\"1\" y=\"20\">ab</text>", 20000)),
         "its 20,001 elements pass the 10,000 that an SVG picture may hold."},
        {"cmyk.jpg", std::string(cmyk.begin(), cmyk.end()),
         "its decoder would hold 733 MB, more than the 320 MB that decoding a picture may take."},
        {"texts.png", std::string(texts.begin(), texts.end()), ""},
    };
    std::string frames;
    std::vector<testing::Member> members;
    for (const auto& p : pictures) {
        frames += "<draw:frame><draw:image xlink:href=\"Pictures/" + p.name + "\"/></draw:frame>";
        members.push_back({"Pictures/" + p.name, p.bytes, true});
    }
    const std::string report = Odt("holding.odt", "<text:p>" + frames + "</text:p>", members);
    std::string log;
    const MacroRunResult r = OpenInMacro(report, log);
    EXPECT_EQ(r.failedLines, 0) << r.lastError;
    auto* read = dynamic_cast<TReportDocument*>(WordServer.get());
    ASSERT_NE(read, nullptr);
    const std::vector<QImage> shown = Pictures(*read);
    ASSERT_EQ(shown.size(), 5u);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(shown[k].size(), QSize(160, 120)) << pictures[k].name;
    EXPECT_EQ(shown[4].size(), QSize(10, 10));
    EXPECT_EQ(read->PicturesRead().budget.decodersStarted, 1);  // the PNG picture alone
    for (const auto& p : pictures)
        if (!p.note.empty())
            EXPECT_NE(log.find("The picture Pictures/" + p.name + " of the report " + report + " was left out: " + p.note),
                      std::string::npos)
                << p.name << "\n" << log;
}

// An SVG picture beside an HTML report, or inside an ODF report, that named
// a file (by a relative or a whole name) had the file drawn in it: a report
// saved as ODF text then held the outside file's pixels. Such a picture is
// left out before any decoder sees it, its place a placeholder, the run
// saying why; nothing of the red file is in the report.
TEST_F(ReportFromOutside, APictureThatNamesAFileIsLeftOutOfTheReport)
{
    QImage red(30, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    red.save(QString::fromStdString(Path("red.png")), "PNG");
    const std::string svg = testing::Svg("<image href=\"red.png\" width=\"30\" height=\"30\"/>", 30, 30);
    const std::string whole = testing::Svg("<image href=\"" + Path("red.png") + "\" width=\"30\" height=\"30\"/>", 30, 30);
    Write("relative.svg", svg);
    Write("whole.svg", whole);
    const std::string page = Write("refers.htm", "<html><body><p><img src=\"relative.svg\"><img src=\"whole.svg\"></p></body></html>");
    const std::string packed = Odt("refers.odt", "<text:p><draw:frame><draw:image xlink:href=\"Pictures/r.svg\"/></draw:frame></text:p>",
                                   {{"Pictures/r.svg", svg, true}});
    const auto quoted = [](const std::string& named) {
        return "its reference to \"" + (named.size() > 60 ? named.substr(0, 60) + "..." : named) +
               "\" points outside its own bytes.";
    };
    const struct {
        std::string report;
        std::vector<std::pair<std::string, std::string>> notes;  // picture, why
    } cases[] = {
        {page, {{Path("relative.svg"), quoted("red.png")}, {Path("whole.svg"), quoted(Path("red.png"))}}},
        {packed, {{"Pictures/r.svg", quoted("red.png")}}},
    };
    for (const auto& c : cases) {
        std::string log;
        const MacroRunResult r = OpenInMacro(c.report, log);
        EXPECT_EQ(r.failedLines, 0) << r.lastError;
        auto* read = dynamic_cast<TReportDocument*>(WordServer.get());
        ASSERT_NE(read, nullptr);
        const std::vector<QImage> shown = Pictures(*read);
        ASSERT_EQ(shown.size(), c.notes.size()) << c.report;
        for (const QImage& picture : shown) {
            EXPECT_EQ(picture.size(), QSize(160, 120)) << c.report;
            EXPECT_NE(picture.pixelColor(80, 60), QColor(Qt::red)) << c.report;
        }
        EXPECT_EQ(read->PicturesRead().budget.decodersStarted, 0) << c.report;
        for (const auto& [picture, why] : c.notes)
            EXPECT_NE(log.find("The picture " + picture + " of the report " + c.report + " was left out: " + why),
                      std::string::npos)
                << picture << "\n" << log;
    }
}

// Copying a plot of 100 x 100 inches and pasting it into a report drew the
// clipboard's picture at twice its size each way (2.3 GB and growing at
// 25 s). A picture pasted is drawn at twice its size only within the pixels
// that a picture may take, at the largest scale that keeps it within them
// beyond, and is shown at its own size; one that passes them at any scale
// is refused.
TEST_F(ReportFromOutside, APastedPictureIsHeldToThePixelsOfAPicture)
{
    const auto svg = [](std::int64_t width, std::int64_t height) {
        const QString w = QString::number(width), h = QString::number(height);
        return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                              "viewBox=\"0 0 %1 %2\"><rect width=\"%1\" height=\"%2\" fill=\"black\"/></svg>")
            .arg(w, h)
            .toUtf8();
    };
    const std::int64_t bound = kPicturePixelLimit;
    const struct {
        std::int64_t width, height;
        bool twice;  // drawn at twice its size
        std::string error;
    } cases[] = {
        {600, 400, true, ""},
        {4000, 2000, true, ""},
        {5000, 5000, false, ""},
        {20000, 10000, false, ""},
        {1, 100000000, false,
         "The clipboard was not pasted: its picture's 1 x 80,000,000 pixels pass the 64,000,000 that a picture may "
         "take."},
    };
    for (const auto& c : cases) {
        TReportDocument report;
        std::string error;
        ASSERT_TRUE(report.FileNew("Normal", error));
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/svg+xml"), svg(c.width, c.height));
        QGuiApplication::clipboard()->setMimeData(data);
        const std::string name = std::to_string(c.width) + " x " + std::to_string(c.height);
        if (!c.error.empty()) {
            EXPECT_FALSE(report.Paste(error)) << name;
            EXPECT_EQ(error, c.error) << name;
            EXPECT_FALSE(report.PasteSpecial(rpEnhanced, error)) << name;
            EXPECT_EQ(error, c.error) << name;
            EXPECT_TRUE(Pictures(report).empty()) << name;
            continue;
        }
        ASSERT_TRUE(report.Paste(error)) << name << ": " << error;
        const std::vector<QImage> pictures = Pictures(report);
        ASSERT_EQ(pictures.size(), 1u) << name;
        const QImage& image = pictures[0];
        const std::int64_t pixels = static_cast<std::int64_t>(image.width()) * image.height();
        if (c.twice) {
            EXPECT_EQ(image.size(), QSize(2 * c.width, 2 * c.height)) << name;
        } else {
            EXPECT_LE(pixels, bound) << name;
            EXPECT_GT(pixels, bound * 99 / 100) << name;
            EXPECT_NEAR(static_cast<double>(image.width()) / image.height(), static_cast<double>(c.width) / c.height,
                        0.01)
                << name;
        }
        EXPECT_EQ(qGray(image.pixel(image.width() / 2, image.height() / 2)), 0) << name;
        // Shown at the picture's own size.
        for (QTextBlock b = report.Document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) {
                    EXPECT_EQ(it.fragment().charFormat().toImageFormat().width(), c.width) << name;
                    EXPECT_EQ(it.fragment().charFormat().toImageFormat().height(), c.height) << name;
                }
    }

    // Another program's copy as the system clipboard offers it: its PNG
    // bytes, and the same picture decoded on request. The bytes are read by
    // the bounded reader; nothing asks for the unbounded decoding.
    class SystemPicture : public QMimeData {
    public:
        explicit SystemPicture(QByteArray png) : png_(std::move(png)) {}
        QStringList formats() const override
        {
            return {QStringLiteral("image/png"), QStringLiteral("application/x-qt-image")};
        }
        bool hasFormat(const QString& format) const override { return formats().contains(format); }
        mutable int decoded = 0;

    protected:
        QVariant retrieveData(const QString& format, QMetaType) const override
        {
            if (format == QStringLiteral("image/png"))
                return png_;
            if (format == QStringLiteral("application/x-qt-image")) {
                ++decoded;
                return QImage::fromData(png_, "PNG");
            }
            return {};
        }

    private:
        QByteArray png_;
    };
    TReportDocument report;
    std::string error;
    ASSERT_TRUE(report.FileNew("Normal", error));
    const std::string png = PngClaiming(100000, 100000);
    auto* data = new SystemPicture(QByteArray(png.data(), static_cast<qsizetype>(png.size())));
    ASSERT_TRUE(data->hasImage());
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_FALSE(report.Paste(error));
    EXPECT_EQ(error, "The clipboard was not pasted: its picture's 100,000 x 100,000 pixels pass the 64,000,000 that "
                     "a picture may take.");
    EXPECT_EQ(data->decoded, 0);
    EXPECT_TRUE(Pictures(report).empty());
}

} // namespace
} // namespace kav

// The report reader's fuzz entry point: reports as WORD.FILEOPEN reads them.
// The first byte chooses the form: bit 0 an HTML page (.htm) or ODF text
// (.odt); for ODF, bit 1 whether the rest is the archive as it stands or the
// content.xml of an archive made around it (with a small picture, a picture
// whose header claims 8001 x 8001 pixels, pictures that take their decoders
// long (a JPEG picture of many scans that then fails, a PNG picture of many
// text chunks, an SVG picture past its bounds, a metafile) and a
// mimetype, and an SVG picture that names other files: the small picture
// beside it, by a relative and by a whole name, and the system's password
// file). Beside the page lie the same pictures. A report that reads is
// saved as ODF text and as plain text, and the ODF text must read again.
// Nobody presses Escape: a slow picture ends within the bounds of its
// report, or the fuzzer's time limit reports it.
#include "fuzz_support.h"

#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "shell/ui/report_document.h"
#include "tests/runtime/crafted_picture_bytes.h"
#include "tests/runtime/zip_archive.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QTextDocument>

#include <cstdint>
#include <string>

namespace {

std::string Png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A PNG whose header claims more pixels than a report may take, holding
// none of them (the small picture's header made larger).
std::string LargeClaim(std::string png)
{
    // IHDR's width and height follow the signature and the chunk's length and type.
    for (const std::size_t at : {std::size_t{16}, std::size_t{20}}) {
        png[at] = 0;
        png[at + 1] = 0;
        png[at + 2] = static_cast<char>(0x1F);
        png[at + 3] = static_cast<char>(0x41);
    }
    return png;  // its checksum no longer fits: a damaged picture too
}

struct Pictures {
    std::string small, large;
    // Names and bytes of the pictures that take their decoders long.
    std::vector<std::pair<std::string, std::string>> slow;
};

// A progressive JPEG picture of 400 x 400 grey pixels with scans added that
// hold nothing, the last naming a component its frame does not have.
std::string FailingJpeg()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    QImage grey(400, 400, QImage::Format_Grayscale8);
    grey.fill(40);
    writer.write(grey);
    const qsizetype last = bytes.lastIndexOf(QByteArrayLiteral("\xFF\xDA"));
    if (last < 0)
        return {};
    const int length = (static_cast<unsigned char>(bytes[last + 2]) << 8) | static_cast<unsigned char>(bytes[last + 3]);
    QByteArray scan = bytes.mid(last, 2 + length);
    QByteArray scans;
    for (int k = 0; k < 3000; ++k)
        scans += scan;
    scan[5] = 99;
    scans += scan;
    bytes.insert(bytes.size() - 2, scans);
    return bytes.toStdString();
}

const Pictures& ThePictures()
{
    static const Pictures pictures = [] {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::blue);
        Pictures p;
        p.small = Png(image);
        p.large = LargeClaim(p.small);
        const std::vector<std::uint8_t> texts = kav::testing::PngWithTexts(10, 10, 200, 1000000);
        const std::vector<std::uint8_t> lines = kav::testing::LinesMetafile(20000);
        p.slow = {{"scans.jpg", FailingJpeg()},
                  {"texts.png", std::string(texts.begin(), texts.end())},
                  {"rects.svg", kav::testing::Svg(kav::testing::Repeat("<rect width=\"2000\" height=\"2000\"/>", 10001))},
                  {"lines.wmf", std::string(lines.begin(), lines.end())},
                  {"refers.svg", kav::testing::Svg("<image href=\"p.png\" width=\"10\" height=\"10\"/>"
                                                   "<image href=\"" + (kav::fuzz::Sandbox() / "p.png").string() +
                                                   "\"/><use href=\"/etc/passwd#a\"/>", 40, 30)}};
        return p;
    }();
    return pictures;
}

void StartQt()
{
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "kav_report_fuzz";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);  // lives to the end of the process
    }();
    (void)app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kav;
    fuzz::InitializeOnce();
    StartQt();
    const fuzz::InSandbox inSandbox;
    if (size < 1)
        return 0;
    const bool html = (data[0] & 1) != 0;
    const bool packed = (data[0] & 2) != 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzz::ClearSandbox();
    // Escape is never pressed.
    fuzz::FreshProblem(50, 24 * 3600 * 1000u);
    const Pictures& pictures = ThePictures();
    fuzz::WriteSandboxFile("p.png", pictures.small);
    fuzz::WriteSandboxFile("large.png", pictures.large);
    for (const auto& [name, bytes] : pictures.slow)
        fuzz::WriteSandboxFile(name, bytes);
    std::string report;
    if (html) {
        report = fuzz::WriteSandboxFile("r.htm", rest);
    } else if (packed) {
        report = fuzz::WriteSandboxFile("r.odt", rest);
    } else {
        std::vector<testing::Member> members = {{"mimetype", "application/vnd.oasis.opendocument.text"},
                                                {"content.xml", rest, true},
                                                {"Pictures/p.png", pictures.small, false},
                                                {"Pictures/large.png", pictures.large, true}};
        for (const auto& [name, bytes] : pictures.slow)
            members.push_back({"Pictures/" + name, bytes, true});
        const std::vector<std::uint8_t> archive = testing::Archive(members);
        report = fuzz::WriteSandboxFile("r.odt", std::string(archive.begin(), archive.end()));
    }
    TReportDocument reader;
    std::string error;
    const bool read = reader.FileOpen(report, error);
    // A report read has a document; one refused has none, and says why.
    if (read != (reader.Document() != nullptr) || read != error.empty())
        __builtin_trap();
    if (read && !UserStopFlag) {
        const std::string odt = (fuzz::Sandbox() / "again.odt").string();
        if (reader.FileSaveAs(odt, error) && reader.FileSaveAs((fuzz::Sandbox() / "again.txt").string(), error)) {
            TReportDocument again;
            // What the program writes it reads, unless the user stopped it.
            if (!again.FileOpen(odt, error) && !UserStopFlag)
                __builtin_trap();
        }
    }
    UserStopFlag = false;
    ErrorNumber = 0;
    return 0;
}

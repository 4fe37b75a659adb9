// What one report read from outside may build. A report (an .odt or .htm
// file, or another program's HTML copy) is counted as the reader builds it:
// its elements, their nesting, paragraphs, characters, tables and cells,
// styles, pictures and the frames that show them. Past any bound the report
// is refused as damaged, so that a small file cannot take the program's
// stack, minutes of work or gigabytes; a report of the largest kind that
// users make (some hundreds of pages with tables and pictures) stays well
// inside every bound.
#pragma once

#include "runtime/picture_decoder.h"
#include "runtime/zip_reader.h"

#include <QImage>
#include <QTextCursor>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kav {

// The most cells (rows times the widest row) of one table of a report: a
// table pasted or read past it is refused.
constexpr std::int64_t kReportTableCellLimit = 50000;
// The most columns of one table that Qt's HTML importer builds, spans and
// the columns that cells spanning rows take included: its writer of ODF
// text goes over the table's columns once for each of its columns.
constexpr std::int64_t kReportTableColumnLimit = 1000;
// The pixels that the pictures of a report may take in all (256 MB as 32-bit
// pixels); a picture past them is shown as a placeholder.
inline std::int64_t ReportPicturePixelLimit = kPicturePixelLimit;

// Elements inside one another: deeper than this no report of a word
// processor goes.
constexpr int kReportNestingLimit = 256;
// Tables inside table cells: each level multiplies the work of laying the
// page out.
constexpr int kReportTableNestingLimit = 8;
// The blanks that <text:s/> elements of a report may stand for in all.
constexpr std::int64_t kReportTypedBlankLimit = 1000000;
// The largest .odt report read: its pictures are packed in it, and the
// archive is held while they are decoded.
constexpr std::uint64_t kReportOdfFileLimit = std::uint64_t{128} << 20;
// The bytes of the picture files of a report in all (packed in an .odt, or
// beside an .htm); a picture past them is shown as a placeholder.
constexpr std::int64_t kReportPictureByteLimit = std::int64_t{128} << 20;

// What a report holds, each counted against a bound of its own.
enum class ReportPart {
    Element,    // elements of an ODF file, each read once
    PageElement,// elements of an HTML page, which Qt's importer holds all at once
    Paragraph,  // paragraphs and headings, also those of table cells
    Character,  // characters of its text
    Table,
    Cell,       // cells of all tables: rows times the widest row
    Style,      // named styles (rules of an HTML page's style sheets)
    Picture,    // pictures read (each once, however often it is shown)
    Frame,      // places where a picture is shown
    StyleWork,  // an HTML page's elements, times those they lie in, times its style rules
    PictureWork,// an HTML page's pictures, times the length of the paragraph before each
    Attribute,  // attributes of elements, namespace declarations too
    Declaration,// declarations of style properties, in style attributes and style sheets
    Selector,   // selectors of style rules
    FontFamily, // families named in font lists
    Span,       // runs of text with a format of their own
    ColumnWork, // the columns of each table of an HTML page, times themselves
    Count
};

// Every part a report holds also takes from one budget of the whole report,
// each as much as Qt's work to hold it costs: a report that stays inside
// every bound of its parts but nears many of them at once is refused too.
// The largest report users make (200 pages, as above) takes some 2,000,000.
constexpr std::int64_t kReportWorkLimit = 8000000;

// The bound of each part, and the refusal of a report past it.
std::int64_t ReportPartLimit(ReportPart part);
std::string ReportPartRefusal(ReportPart part);

// The pictures of one report: one budget for all of them (those its file
// names, and those pasted into it), and each picture decoded once however
// often and under whatever names it is shown.
struct ReportPictures {
    ReportPictures();
    struct Outcome {
        std::vector<std::uint8_t> bytes;  // what the picture is known by
        QImage image;
        std::string why;
        bool tooLarge = false;
    };
    PictureBudget budget;
    // Found by the bytes' SHA-256 digest, and taken only for the same bytes.
    std::map<Sha256Digest, std::vector<Outcome>> decoded;
};

// The bounds of one report's reading, what it has used of them, and whether
// the user stopped it.
class ReportBudget {
public:
    ReportBudget();
    ReportBudget(const ReportBudget&) = delete;
    ReportBudget& operator=(const ReportBudget&) = delete;

    // Counts n more of the part; false (and the refusal set) past its bound.
    bool Take(ReportPart part, std::int64_t n = 1);
    // Refuses the report for why, unless it is refused already.
    void Refuse(std::string why);
    // Why the report is refused; empty while it is not.
    const std::string& Refusal() const { return refusal_; }
    // How much of the part is used.
    std::int64_t Used(ReportPart part) const { return used_[static_cast<std::size_t>(part)]; }
    // How much of the budget of the whole report is used.
    std::int64_t Work() const { return work_; }

    // The pictures of the report, its own unless the report's document
    // gives those of the whole report.
    ReportPictures* pictures = &ownPictures_;
    std::int64_t blanksLeft = kReportTypedBlankLimit;
    std::int64_t pictureBytesLeft = kReportPictureByteLimit;
    ZipReader::StopPoll stop;
    bool stopped = false;
    // Where the report came from, for the notes ("of the report /a/r.odt").
    std::string where;

    // Escape, polled between pictures and while tables are built.
    bool Stopped()
    {
        if (!stopped && stop && stop())
            stopped = true;
        return stopped;
    }

    // Notes that a picture was left out: the first few each in a line of
    // the log, the rest counted (NotePicturesLeftOut says how many).
    void NotePictureLeftOut(const std::string& picture, const std::string& why);
    void NotePicturesLeftOut();

private:
    ReportPictures ownPictures_;
    std::array<std::int64_t, static_cast<std::size_t>(ReportPart::Count)> used_{};
    std::int64_t work_ = 0;
    std::string refusal_;
    int picturesLeftOut_ = 0;
};

// What a cursor inserts while it lives is one edit of the document: outside
// one, Qt lays a paragraph out anew after each insertion, so that the work
// of building a long paragraph or a large table would grow with its square.
class OneEdit {
public:
    explicit OneEdit(QTextCursor& cursor) : cursor_(cursor) { cursor_.beginEditBlock(); }
    ~OneEdit() { cursor_.endEditBlock(); }
    OneEdit(const OneEdit&) = delete;
    OneEdit& operator=(const OneEdit&) = delete;

private:
    QTextCursor& cursor_;
};

// Why a table of rows x columns is not made, as the refusal says it; empty
// when it may be.
std::string TableCellsRefusal(std::int64_t rows, std::int64_t columns);

// Why a table of Qt's HTML importer whose widest row spans columns is not
// made; empty when it may be.
std::string TableColumnsRefusal(std::int64_t columns);

// A number with thousands separated ("64,000,000").
std::string Grouped(std::int64_t n);

// The picture that stands for one that is left out: one image shared by
// every place that shows it.
const QImage& PicturePlaceholder();

// A picture's bytes decoded, at its own size, through the one door of
// pictures from outside (runtime/picture_decoder.h) against the budget of
// the report's pictures, and polling the user's stop; the same bytes again
// give what they gave the first time. Null with why set when it is left
// out; tooLarge when for a bound (its place then shows a placeholder).
QImage DecodeReportPicture(std::vector<std::uint8_t> bytes, ReportBudget& budget, std::string& why, bool& tooLarge);

} // namespace kav

#include "shell/ui/report_document.h"

#include "platform/qt/qt_text.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "runtime/zip_reader.h"
#include "shell/command_line.h"
#include "shell/macro_language.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <QXmlStreamReader>

#include <QPixmap>
#include <QTextBlock>
#include <QTextFragment>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <set>
#include <string_view>

namespace kav {

namespace {

// ---- What a report from outside may ask for. A report is read from a file
// (or an HTML copy from the clipboard) that anybody may have made: its
// nesting, its tables and its pictures are held to bounds, so that a small
// file cannot take the program's stack, minutes of work or gigabytes.

// Elements inside one another: deeper than this no report of a word
// processor goes.
constexpr int kReportNestingLimit = 256;
// Tables inside table cells: each level multiplies the work of laying the
// page out.
constexpr int kReportTableNestingLimit = 8;
// The cells of all tables of a report read from a file.
constexpr std::int64_t kReportCellLimit = 4 * kReportTableCellLimit;
// The blanks that <text:s/> elements of a report may stand for in all.
constexpr std::int64_t kReportTypedBlankLimit = 1000000;
// A picture file that an HTML report names.
constexpr std::uint64_t kReportPictureFileLimit = std::uint64_t{64} << 20;

std::string Grouped(std::int64_t n)
{
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

// Why a table of rows x columns is not made, as the refusal says it; empty
// when it may be.
std::string TableCellsRefusal(std::int64_t rows, std::int64_t columns)
{
    if (columns > 0 && rows > kReportTableCellLimit / columns)
        return "a table of " + Grouped(rows) + " rows and " + Grouped(columns) + " columns has more than the " +
               Grouped(kReportTableCellLimit) + " cells that a table of a report holds";
    return {};
}

// What one report's reading has used of its bounds, and whether the user
// stopped it.
struct ReportBudget {
    std::int64_t pixelsLeft = ReportPicturePixelLimit;
    std::int64_t cellsLeft = kReportCellLimit;
    std::int64_t blanksLeft = kReportTypedBlankLimit;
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

// The picture that stands for one that is left out.
QImage PicturePlaceholder()
{
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(QColor(235, 235, 235));
    QPainter painter(&image);
    painter.setPen(QColor(150, 150, 150));
    painter.drawRect(0, 0, image.width() - 1, image.height() - 1);
    painter.drawLine(0, 0, image.width() - 1, image.height() - 1);
    painter.drawLine(0, image.height() - 1, image.width() - 1, 0);
    return image;
}

// A picture's bytes decoded when its pixels fit what the report has left:
// the size its header gives is looked at first, so a picture past the bound
// is never decoded. Null with why set when it is left out.
QImage DecodePicture(const QByteArray& bytes, ReportBudget& budget, std::string& why, bool& tooLarge)
{
    why.clear();
    tooLarge = false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const auto tooMany = [&](std::int64_t width, std::int64_t height) {
        why = "its " + Grouped(width) + " x " + Grouped(height) + " pixels pass the " +
              Grouped(ReportPicturePixelLimit) + " that the pictures of a report may take in all";
        tooLarge = true;
        return QImage();
    };
    const QSize claimed = reader.size();
    if (claimed.isValid() && static_cast<std::int64_t>(claimed.width()) * claimed.height() > budget.pixelsLeft)
        return tooMany(claimed.width(), claimed.height());
    // A header that gives no size: the decoder itself is held to what is
    // left (four bytes a pixel).
    reader.setAllocationLimit(static_cast<int>(std::clamp<std::int64_t>((budget.pixelsLeft * 4) >> 20, 1, INT_MAX)));
    const QImage image = reader.read();
    if (image.isNull()) {
        why = "it is no picture that KAV can read";
        return {};
    }
    const std::int64_t pixels = static_cast<std::int64_t>(image.width()) * image.height();
    if (pixels > budget.pixelsLeft)
        return tooMany(image.width(), image.height());
    budget.pixelsLeft -= pixels;
    return image;
}

// ---- The shape of an HTML report, looked at before Qt's importer builds it
// (whose work grows with the square of the nesting, and with the cells of a
// table, rows times the widest row).

bool AsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Elements that hold nothing (their end tag is never written) and those
// whose end tag may be left out (the next one of their kind ends them):
// neither nests.
bool HtmlElementNests(const std::string& name)
{
    static const std::set<std::string> flat = {
        "area", "base", "basefont", "br",    "col",    "embed", "hr",    "img",   "input", "link",  "meta",
        "param", "source", "track", "wbr",   "p",      "li",    "dt",    "dd",    "tr",    "td",    "th",
        "option", "thead", "tbody", "tfoot", "colgroup", "html", "head", "body",  "frame", "keygen", "!doctype"};
    return flat.count(name) == 0;
}

// The value of a whole-number attribute of a tag (colspan), 1 when it has none.
std::int64_t HtmlSpan(std::string_view tag, std::string_view attribute)
{
    const std::string lower = LowerAscii(tag);
    std::size_t at = 0;
    while ((at = lower.find(attribute, at)) != std::string::npos) {
        const bool starts = at > 0 && !AsciiLetter(lower[at - 1]) && lower[at - 1] != '-';
        std::size_t p = at + attribute.size();
        at = p;
        if (!starts)
            continue;
        while (p < lower.size() && (lower[p] == ' ' || lower[p] == '\t' || lower[p] == '\r' || lower[p] == '\n'))
            ++p;
        if (p >= lower.size() || lower[p] != '=')
            continue;
        ++p;
        while (p < lower.size() && (lower[p] == ' ' || lower[p] == '"' || lower[p] == '\''))
            ++p;
        std::int64_t n = 0;
        for (; p < lower.size() && lower[p] >= '0' && lower[p] <= '9' && n < 1000000000; ++p)
            n = n * 10 + (lower[p] - '0');
        return std::max<std::int64_t>(n, 1);
    }
    return 1;
}

// Why an HTML report is not read: its elements or tables nest too deep, or
// its tables ask for too many cells; empty when it may be read.
std::string HtmlShapeRefusal(std::string_view html)
{
    struct Table {
        std::int64_t rows = 0;
        std::int64_t widest = 0;
        std::int64_t row = 0;  // cells of the row being read
        bool inRow = false;
        void EndRow()
        {
            widest = std::max(widest, row);
            row = 0;
            inRow = false;
        }
    };
    std::vector<std::string> open;  // elements that nest, innermost last
    std::vector<Table> tables;
    std::int64_t cells = 0;
    std::string refusal;
    const auto endTable = [&] {
        Table& t = tables.back();
        t.EndRow();
        if (refusal.empty())
            refusal = TableCellsRefusal(t.rows, t.widest);
        cells += t.rows * t.widest;
        if (refusal.empty() && cells > kReportCellLimit)
            refusal = "its tables have more than the " + Grouped(kReportCellLimit) + " cells that a report holds in all";
        tables.pop_back();
    };
    std::size_t i = 0;
    while (refusal.empty() && (i = html.find('<', i)) != std::string_view::npos) {
        if (html.compare(i, 4, "<!--") == 0) {
            const std::size_t end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        const bool closing = i + 1 < html.size() && html[i + 1] == '/';
        std::size_t p = i + (closing ? 2 : 1);
        if (p >= html.size() || !(AsciiLetter(html[p]) || (!closing && (html[p] == '!' || html[p] == '?')))) {
            ++i;  // a "<" of the text
            continue;
        }
        std::size_t nameEnd = p;
        while (nameEnd < html.size() && html[nameEnd] != '>' && html[nameEnd] != '/' && html[nameEnd] != ' ' &&
               html[nameEnd] != '\t' && html[nameEnd] != '\r' && html[nameEnd] != '\n')
            ++nameEnd;
        const std::string name = LowerAscii(html.substr(p, nameEnd - p));
        // The tag ends at the first ">" outside quotes.
        std::size_t end = nameEnd;
        char quote = 0;
        for (; end < html.size(); ++end) {
            const char c = html[end];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        const std::string_view tag = html.substr(i, std::min(end, html.size()) - i);
        i = end == html.size() ? end : end + 1;
        if (name.empty() || name[0] == '!' || name[0] == '?')
            continue;
        if (closing) {
            if (name == "tr" && !tables.empty())
                tables.back().EndRow();
            if (!HtmlElementNests(name))
                continue;
            // The end tag closes its element and everything left open in it;
            // one that closes nothing open is passed over.
            const auto match = std::find(open.rbegin(), open.rend(), name);
            if (match == open.rend())
                continue;
            const std::size_t keep = static_cast<std::size_t>(open.rend() - match) - 1;
            while (open.size() > keep) {
                if (open.back() == "table" && !tables.empty())
                    endTable();
                open.pop_back();
            }
            continue;
        }
        if (name == "tr" && !tables.empty()) {
            Table& t = tables.back();
            t.EndRow();
            t.inRow = true;
            ++t.rows;
        } else if ((name == "td" || name == "th") && !tables.empty()) {
            Table& t = tables.back();
            if (!t.inRow) {
                t.inRow = true;
                ++t.rows;
            }
            t.row += std::min<std::int64_t>(HtmlSpan(tag, "colspan"), kReportTableCellLimit + 1);
        }
        const bool selfClosed = tag.size() >= 2 && tag.back() == '/';
        if (!HtmlElementNests(name) || selfClosed)
            continue;
        // Style sheets and scripts hold no elements.
        if (name == "style" || name == "script") {
            const std::string close = "</" + name;
            const auto at = std::search(html.begin() + static_cast<std::ptrdiff_t>(i), html.end(), close.begin(),
                                        close.end(), [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
            i = static_cast<std::size_t>(at - html.begin());
            continue;
        }
        open.push_back(name);
        if (name == "table") {
            tables.emplace_back();
            if (tables.size() > static_cast<std::size_t>(kReportTableNestingLimit))
                refusal = "its tables nest deeper than " + std::to_string(kReportTableNestingLimit);
        }
        if (refusal.empty() && open.size() > static_cast<std::size_t>(kReportNestingLimit))
            refusal = "its elements nest deeper than " + std::to_string(kReportNestingLimit);
    }
    while (refusal.empty() && !tables.empty())
        endTable();
    return refusal;
}

// The document of a report. What it names beyond itself (the pictures of an
// HTML page) is read only while a report is read, by the program's rule: a
// regular file of bounded size, its pixels within the report's bound; what
// is not is left out, and the log says so once.
class ReportTextDocument : public QTextDocument {
public:
    // Set while a report is read; what it names is read against it.
    ReportBudget* reading = nullptr;

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (!reading)
            return {};
        const QString key = name.toString();
        if (const auto known = loaded_.find(key); known != loaded_.end())
            return known->second;
        QVariant result;
        std::string why;
        const bool given = name.scheme() == QLatin1String("data");
        const std::string shown =
            qt::FromQString(name.isLocalFile() ? name.toLocalFile() : given ? QString() : name.toDisplayString());
        if (reading->Stopped()) {
            return {};
        } else if (type != QTextDocument::ImageResource) {
            why = "it is no picture";
        } else {
            QByteArray bytes;
            if (given) {
                const QByteArray text = name.toEncoded(QUrl::FullyEncoded).mid(5);
                const qsizetype comma = text.indexOf(',');
                if (comma >= 0) {
                    const QByteArray data = QByteArray::fromPercentEncoding(text.mid(comma + 1));
                    bytes = text.left(comma).endsWith(";base64") ? QByteArray::fromBase64(data) : data;
                }
            } else if (name.isLocalFile()) {
                std::string read;
                FileError error;
                if (ReadRegularFile(qt::FromQString(name.toLocalFile()), kReportPictureFileLimit, read, error))
                    bytes = QByteArray::fromStdString(read);
                else
                    why = error.kind == FileError::Kind::NotRegular ? "it is not a regular file"
                          : error.kind == FileError::Kind::TooLarge
                              ? "it is larger than " + std::to_string(kReportPictureFileLimit >> 20) + " MB"
                              : FileErrorText(qt::FromQString(name.toLocalFile()), error, false);
            } else {
                why = "it is no file of this computer";
            }
            bool tooLarge = false;
            if (why.empty()) {
                const QImage image = DecodePicture(bytes, *reading, why, tooLarge);
                if (!image.isNull())
                    result = image;
                else if (tooLarge)
                    result = PicturePlaceholder();
            }
        }
        if (!why.empty())
            NoteUnattended("The picture " + (given ? std::string("given in the page") : shown) + " " + reading->where +
                           " was left out: " + why + ".");
        loaded_.emplace(key, result);
        return result;
    }

private:
    std::map<QString, QVariant> loaded_;
};

const QMimeData* ClipboardData()
{
    return QGuiApplication::clipboard()->mimeData();
}

QTextCursor EndOf(QTextDocument& document)
{
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    return cursor;
}

// The image of a picture the document names: pasted (kept as an image) or
// read from a file beside a reopened page (bytes until decoded).
QImage PictureOf(const QTextDocument& document, const QString& name)
{
    const QVariant v = document.resource(QTextDocument::ImageResource, QUrl(name));
    if (v.userType() == QMetaType::QImage)
        return qvariant_cast<QImage>(v);
    if (v.userType() == QMetaType::QPixmap)
        return qvariant_cast<QPixmap>(v).toImage();
    if (v.userType() == QMetaType::QByteArray)
        return QImage::fromData(v.toByteArray());
    return {};
}

// Gives every picture of from a new name in target (a copy of from, or from
// itself) with its image as a resource of target; the same picture twice
// keeps one name. Returns the pictures under their new names, in order.
std::vector<std::pair<QString, QImage>> RenamePictures(const QTextDocument& from, QTextDocument& target,
                                                       const std::function<QString(int)>& nameOf)
{
    struct Place {
        int position;
        int length;
        QTextImageFormat format;
    };
    std::vector<Place> places;
    for (QTextBlock b = from.begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && f.charFormat().isImageFormat())
                places.push_back({f.position(), f.length(), f.charFormat().toImageFormat()});
        }
    std::map<QString, QString> renamed;
    std::vector<std::pair<QString, QImage>> pictures;
    for (const Place& p : places) {
        const QString old = p.format.name();
        auto known = renamed.find(old);
        if (known == renamed.end()) {
            const QImage image = PictureOf(from, old);
            if (image.isNull())
                continue;  // a picture that cannot be found keeps its name
            const QString name = nameOf(static_cast<int>(pictures.size()) + 1);
            target.addResource(QTextDocument::ImageResource, QUrl(name), image);
            pictures.emplace_back(name, image);
            known = renamed.emplace(old, name).first;
        }
        QTextImageFormat format = p.format;
        format.setName(known->second);
        QTextCursor cursor(&target);
        cursor.setPosition(p.position);
        cursor.setPosition(p.position + p.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    return pictures;
}

// A copy of the document whose pictures are named stem-picture-1.png, ... as
// the files beside an HTML page.
std::unique_ptr<QTextDocument> WithPicturesNamed(const QTextDocument& document, const QString& stem,
                                                 std::vector<std::pair<QString, QImage>>& pictures)
{
    std::unique_ptr<QTextDocument> copy(document.clone());
    pictures = RenamePictures(document, *copy, [&stem](int k) {
        return QStringLiteral("%1-picture-%2.png").arg(stem).arg(k);
    });
    return copy;
}

// The text of a block without the places of its pictures; line and paragraph
// separators become line ends, fixed blanks blanks.
QString BlockText(const QTextBlock& block)
{
    QString text = block.text();
    text.remove(QChar::ObjectReplacementCharacter);
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    return text;
}

void AppendPlainText(QTextFrame* frame, QStringList& lines)
{
    for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            auto* table = qobject_cast<QTextTable*>(child);
            if (!table) {
                AppendPlainText(child, lines);
                continue;
            }
            // A table as the program copies one: tabs between cells.
            for (int r = 0; r < table->rows(); ++r) {
                QStringList cells;
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    QStringList parts;
                    for (QTextFrame::iterator in = cell.begin(); !in.atEnd(); ++in)
                        if (in.currentBlock().isValid())
                            parts << BlockText(in.currentBlock());
                    cells << parts.join(QLatin1Char(' '));
                }
                lines << cells.join(QLatin1Char('\t'));
            }
            continue;
        }
        const QTextBlock block = it.currentBlock();
        const QString text = BlockText(block);
        // A paragraph that held only a picture leaves no empty line behind.
        if (text.trimmed().isEmpty() && block.text().contains(QChar::ObjectReplacementCharacter))
            continue;
        lines << text;
    }
}

// The report as plain text: its paragraphs and tables, without the pictures.
QString PlainTextOf(QTextDocument& document)
{
    QStringList lines;
    AppendPlainText(document.rootFrame(), lines);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// ---- Reading the ODF text documents the program writes.

// A length of ODF ("2.5cm", "12pt", "1in", "30mm", "40px") in pixels at 96 per inch.
double OdfLength(const QString& text)
{
    static const std::pair<const char*, double> units[] = {{"cm", 96 / 2.54}, {"mm", 96 / 25.4}, {"in", 96.0},
                                                           {"pt", 96 / 72.0}, {"pc", 16.0},       {"px", 1.0}};
    for (const auto& [unit, factor] : units)
        if (text.endsWith(QLatin1String(unit)))
            return text.chopped(2).toDouble() * factor;
    return text.toDouble();
}

struct OdfStyle {
    QTextCharFormat chars;
    bool hasAlignment = false;
    Qt::Alignment alignment = Qt::AlignLeft;
};

class OdfReader {
public:
    OdfReader(ZipReader& zip, QTextDocument& document, int& pictures, ReportBudget& budget)
        : zip_(zip), document_(document), cursor_(&document), pictures_(pictures), budget_(budget)
    {
    }

    // Why the report is refused (damaged past a bound); empty when it is not.
    const std::string& Refusal() const { return refusal_; }

    bool Read(const QByteArray& content)
    {
        const OneEdit edit(cursor_);
        QXmlStreamReader xml(content);
        // The root alone: nothing is read past its end.
        if (!xml.readNextStartElement() || xml.name() != QLatin1String("document-content"))
            return false;
        while (!Failed(xml) && xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("automatic-styles"))
                ReadStyles(xml);
            else if (xml.name() == QLatin1String("body"))
                ReadBody(xml);
            else
                xml.skipCurrentElement();
        }
        return !xml.hasError() && refusal_.empty() && !budget_.stopped && sawText_;
    }

private:
    // A report past a bound (or stopped) is read no further.
    bool Failed(const QXmlStreamReader& xml) const { return xml.hasError() || !refusal_.empty() || budget_.stopped; }

    void Refuse(QXmlStreamReader& xml, std::string why)
    {
        if (refusal_.empty())
            refusal_ = std::move(why);
        xml.raiseError(QStringLiteral("refused"));
    }

    // Elements inside one another are read without recursion, and no deeper
    // than a report of a word processor goes.
    bool Deeper(QXmlStreamReader& xml, std::size_t depth)
    {
        if (depth <= static_cast<std::size_t>(kReportNestingLimit))
            return true;
        Refuse(xml, "its elements nest deeper than " + std::to_string(kReportNestingLimit));
        return false;
    }

    // The next start element inside the element being read, also inside the
    // groups entered in it (entered counts them, each one less at its end);
    // false at the element's own end, or when the report is read no further.
    bool NextInGroups(QXmlStreamReader& xml, std::size_t& entered)
    {
        while (!Failed(xml)) {
            if (xml.readNextStartElement())
                return true;
            if (entered == 0 || xml.hasError() || xml.atEnd())
                return false;
            --entered;
        }
        return false;
    }

    void ReadStyles(QXmlStreamReader& xml)
    {
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("style")) {
                xml.skipCurrentElement();
                continue;
            }
            const QString name = xml.attributes().value(QLatin1String("style:name")).toString();
            OdfStyle style;
            while (xml.readNextStartElement()) {
                const QXmlStreamAttributes a = xml.attributes();
                if (xml.name() == QLatin1String("text-properties")) {
                    if (a.value(QLatin1String("fo:font-weight")) == QLatin1String("bold"))
                        style.chars.setFontWeight(QFont::Bold);
                    if (a.value(QLatin1String("fo:font-style")) == QLatin1String("italic"))
                        style.chars.setFontItalic(true);
                    const auto underline = a.value(QLatin1String("style:text-underline-style"));
                    if (!underline.isEmpty() && underline != QLatin1String("none"))
                        style.chars.setFontUnderline(true);
                    if (a.hasAttribute(QLatin1String("fo:font-size")))
                        style.chars.setFontPointSize(OdfLength(a.value(QLatin1String("fo:font-size")).toString()) * 72 / 96);
                    if (a.hasAttribute(QLatin1String("style:font-name")))
                        style.chars.setFontFamilies({a.value(QLatin1String("style:font-name")).toString()});
                    else if (a.hasAttribute(QLatin1String("fo:font-family")))
                        style.chars.setFontFamilies({a.value(QLatin1String("fo:font-family")).toString()});
                    if (a.hasAttribute(QLatin1String("fo:color")))
                        style.chars.setForeground(QColor(a.value(QLatin1String("fo:color")).toString()));
                } else if (xml.name() == QLatin1String("paragraph-properties")) {
                    const auto align = a.value(QLatin1String("fo:text-align"));
                    style.hasAlignment = !align.isEmpty();
                    if (align == QLatin1String("center"))
                        style.alignment = Qt::AlignHCenter;
                    else if (align == QLatin1String("end") || align == QLatin1String("right"))
                        style.alignment = Qt::AlignRight;
                    else if (align == QLatin1String("justify"))
                        style.alignment = Qt::AlignJustify;
                }
                xml.skipCurrentElement();
            }
            styles_[name] = style;
        }
    }

    void ReadBody(QXmlStreamReader& xml)
    {
        while (!Failed(xml) && xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("text")) {
                sawText_ = true;
                ReadFlow(xml);
            } else {
                xml.skipCurrentElement();
            }
        }
    }

    // Paragraphs, headings, lists and tables, in order; lists, list items
    // and sections are read as the flow they hold.
    void ReadFlow(QXmlStreamReader& xml)
    {
        std::size_t entered = 0;
        while (NextInGroups(xml, entered)) {
            const auto name = xml.name();
            if (name == QLatin1String("p") || name == QLatin1String("h"))
                ReadParagraph(xml);
            else if (name == QLatin1String("table"))
                ReadTable(xml);
            else if (name == QLatin1String("list") || name == QLatin1String("list-item") ||
                     name == QLatin1String("section"))
                Deeper(xml, ++entered);
            else
                xml.skipCurrentElement();
        }
    }

    void NewBlock(const QString& styleName)
    {
        QTextBlockFormat block;
        if (const auto s = styles_.find(styleName); s != styles_.end() && s->second.hasAlignment)
            block.setAlignment(s->second.alignment);
        if (firstBlock_) {
            cursor_.setBlockFormat(block);
            firstBlock_ = false;
        } else {
            cursor_.insertBlock(block, QTextCharFormat());
        }
    }

    void ReadParagraph(QXmlStreamReader& xml)
    {
        const QString style = xml.attributes().value(QLatin1String("text:style-name")).toString();
        NewBlock(style);
        atLineStart_ = true;
        pendingBlank_ = false;
        ReadInline(xml, StyleChars(style));
    }

    // White space of the file's own layout counts as one blank between
    // words, and as nothing at the start and end of a paragraph; <text:s/>
    // and <text:tab/> stand for the blanks that were typed.
    void InsertCollapsed(const QString& text, const QTextCharFormat& format)
    {
        QString out;
        for (const QChar c : text) {
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                pendingBlank_ = !atLineStart_;
                continue;
            }
            if (pendingBlank_)
                out += QLatin1Char(' ');
            pendingBlank_ = false;
            atLineStart_ = false;
            out += c;
        }
        if (!out.isEmpty())
            cursor_.insertText(out, format);
    }

    // Written content other than words (blanks typed, a tab, a picture):
    // a blank pending before it is kept.
    void BeforeContent(const QTextCharFormat& format)
    {
        if (pendingBlank_)
            cursor_.insertText(QStringLiteral(" "), format);
        pendingBlank_ = false;
        atLineStart_ = false;
    }

    QTextCharFormat StyleChars(const QString& name) const
    {
        const auto s = styles_.find(name);
        return s == styles_.end() ? QTextCharFormat() : s->second.chars;
    }

    // Text, spans, blanks, tabs, line breaks and pictures up to the
    // paragraph's end; the formats of the spans and links entered are kept
    // on a stack of their own.
    void ReadInline(QXmlStreamReader& xml, const QTextCharFormat& format)
    {
        std::vector<QTextCharFormat> formats{format};
        while (!xml.atEnd() && !Failed(xml)) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::EndElement) {
                formats.pop_back();
                if (formats.empty())
                    return;
                continue;
            }
            if (token == QXmlStreamReader::Characters) {
                InsertCollapsed(xml.text().toString(), formats.back());
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QTextCharFormat current = formats.back();
            const auto name = xml.name();
            if (name == QLatin1String("span") || name == QLatin1String("a")) {
                QTextCharFormat inner = current;
                if (name == QLatin1String("span"))
                    inner.merge(StyleChars(xml.attributes().value(QLatin1String("text:style-name")).toString()));
                formats.push_back(inner);
                Deeper(xml, formats.size());
            } else if (name == QLatin1String("s")) {
                BeforeContent(current);
                const int count = std::clamp(xml.attributes().value(QLatin1String("text:c")).toInt(), 1, 1000);
                budget_.blanksLeft -= count;
                if (budget_.blanksLeft < 0) {
                    Refuse(xml, "it asks for more than " + Grouped(kReportTypedBlankLimit) + " blanks");
                    return;
                }
                cursor_.insertText(QString(count, QLatin1Char(' ')), current);
                xml.skipCurrentElement();
            } else if (name == QLatin1String("tab")) {
                BeforeContent(current);
                cursor_.insertText(QStringLiteral("\t"), current);
                xml.skipCurrentElement();
            } else if (name == QLatin1String("line-break")) {
                cursor_.insertText(QString(QChar::LineSeparator), current);
                atLineStart_ = true;
                pendingBlank_ = false;
                xml.skipCurrentElement();
            } else if (name == QLatin1String("frame")) {
                BeforeContent(current);
                ReadFrame(xml);
            } else {
                xml.skipCurrentElement();
            }
        }
    }

    void ReadFrame(QXmlStreamReader& xml)
    {
        const QXmlStreamAttributes frame = xml.attributes();
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("image")) {
                xml.skipCurrentElement();
                continue;
            }
            const std::string href = xml.attributes().value(QLatin1String("xlink:href")).toString().toStdString();
            const QImage image = Picture(href);
            if (budget_.stopped) {
                xml.raiseError(QStringLiteral("stopped"));
                return;
            }
            if (!image.isNull()) {
                const QString name = QStringLiteral("kav-picture-%1.png").arg(++pictures_);
                document_.addResource(QTextDocument::ImageResource, QUrl(name), image);
                QTextImageFormat format;
                format.setName(name);
                const double width = OdfLength(frame.value(QLatin1String("svg:width")).toString());
                const double height = OdfLength(frame.value(QLatin1String("svg:height")).toString());
                format.setWidth(width > 0 ? width : image.width());
                format.setHeight(height > 0 ? height : image.height());
                cursor_.insertImage(format);
            }
            xml.skipCurrentElement();
        }
    }

    // A table's cells as text (paragraphs of a cell on lines of their own),
    // no more of them than a table of a report holds.
    void ReadTable(QXmlStreamReader& xml)
    {
        std::vector<QStringList> rows;
        ReadTableRows(xml, rows);
        if (Failed(xml))
            return;
        std::int64_t columns = 0;
        for (const QStringList& r : rows)
            columns = std::max<std::int64_t>(columns, r.size());
        if (rows.empty() || columns == 0)
            return;
        const std::int64_t cells = static_cast<std::int64_t>(rows.size()) * columns;
        if (std::string why = TableCellsRefusal(static_cast<std::int64_t>(rows.size()), columns); !why.empty()) {
            Refuse(xml, why);
            return;
        }
        if (cells > budget_.cellsLeft) {
            Refuse(xml, "its tables have more than the " + Grouped(kReportCellLimit) + " cells that a report holds in all");
            return;
        }
        budget_.cellsLeft -= cells;
        NewBlock({});
        QTextTableFormat format;
        format.setCellPadding(3);
        format.setCellSpacing(0);
        format.setBorder(0.5);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        QTextTable* table = cursor_.insertTable(static_cast<int>(rows.size()), static_cast<int>(columns), format);
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            // Escape stops a long table.
            if (budget_.Stopped()) {
                xml.raiseError(QStringLiteral("stopped"));
                return;
            }
            for (int c = 0; c < rows[static_cast<std::size_t>(r)].size(); ++c)
                table->cellAt(r, c).firstCursorPosition().insertText(rows[static_cast<std::size_t>(r)][c]);
        }
        cursor_.movePosition(QTextCursor::End);
    }

    // The rows of a table, also those in row groups (read as rows of the
    // table itself).
    void ReadTableRows(QXmlStreamReader& xml, std::vector<QStringList>& rows)
    {
        std::size_t entered = 0;
        while (NextInGroups(xml, entered)) {
            const auto name = xml.name();
            if (name == QLatin1String("table-row")) {
                QStringList cells;
                while (xml.readNextStartElement()) {
                    if (xml.name() == QLatin1String("table-cell"))
                        cells << CellText(xml);
                    else
                        xml.skipCurrentElement();
                }
                rows.push_back(cells);
            } else if (name == QLatin1String("table-rows") || name == QLatin1String("table-header-rows")) {
                Deeper(xml, ++entered);
            } else {
                xml.skipCurrentElement();
            }
        }
    }

    static QString CellText(QXmlStreamReader& xml)
    {
        QStringList paragraphs;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("p") || xml.name() == QLatin1String("h"))
                paragraphs << xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
            else
                xml.skipCurrentElement();
        }
        return paragraphs.join(QLatin1Char('\n'));
    }

    // A picture of the archive, decoded once however often the text shows
    // it, when its pixels fit what the report has left; a placeholder past
    // that. Escape is asked before each.
    QImage Picture(const std::string& href)
    {
        if (const auto known = decoded_.find(href); known != decoded_.end())
            return known->second;
        if (budget_.Stopped())
            return {};
        std::vector<std::uint8_t> bytes;
        QImage image;
        if (zip_.Read(href, bytes, 256u * 1024u * 1024u, budget_.stop)) {
            std::string why;
            bool tooLarge = false;
            image = DecodePicture(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
                                  budget_, why, tooLarge);
            if (tooLarge) {
                NoteUnattended("The picture " + href + " " + budget_.where + " was left out: " + why + ".");
                image = PicturePlaceholder();
            }
        }
        if (zip_.Stopped()) {
            budget_.stopped = true;
            return {};
        }
        decoded_.emplace(href, image);
        return image;
    }

    ZipReader& zip_;
    QTextDocument& document_;
    QTextCursor cursor_;
    int& pictures_;
    ReportBudget& budget_;
    std::map<std::string, QImage> decoded_;
    std::string refusal_;
    std::map<QString, OdfStyle> styles_;
    bool firstBlock_ = true;
    bool sawText_ = false;
    bool atLineStart_ = true;
    bool pendingBlank_ = false;
};

// Writes a file of the report as every save of the program does: atomically,
// a failed save leaving the old file, and no link that another user could
// have planted written through.
bool SaveBytes(const std::string& path, const QByteArray& bytes, std::string& error)
{
    FileError fileError;
    if (SaveFileAtomically(path, reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                           static_cast<std::size_t>(bytes.size()), fileError))
        return true;
    error = FileErrorText(path, fileError, true);
    return false;
}

// Reads an ODF text document into an empty document; false when the bytes
// are no such document, when it passes a bound (refusal says which), or when
// the user stopped the reading (the budget says so).
bool ReadOdfText(const QByteArray& bytes, QTextDocument& document, int& pictures, ReportBudget& budget,
                 std::string& refusal)
{
    ZipReader zip;
    std::vector<std::uint8_t> content;
    if (!zip.Open(std::vector<std::uint8_t>(bytes.begin(), bytes.end())) ||
        !zip.Read("content.xml", content, 64u * 1024u * 1024u, budget.stop)) {
        budget.stopped = budget.stopped || zip.Stopped();
        // A content larger than a report may take is named as such.
        if (zip.PartTooLarge())
            refusal = zip.Refusal();
        return false;
    }
    std::vector<std::uint8_t> mimetype;
    if (zip.Read("mimetype", mimetype) &&
        std::string(mimetype.begin(), mimetype.end()) != "application/vnd.oasis.opendocument.text")
        return false;
    OdfReader reader(zip, document, pictures, budget);
    const bool read =
        reader.Read(QByteArray(reinterpret_cast<const char*>(content.data()), static_cast<qsizetype>(content.size())));
    refusal = reader.Refusal();
    return read && !budget.stopped;
}

// Escape stops a report whose pictures or tables take long.
ZipReader::StopPoll EscapePoll()
{
    return [] {
        CheckForUserBreak();
        return UserStopFlag;
    };
}

} // namespace

TReportDocument::TReportDocument() = default;

TReportDocument::~TReportDocument()
{
    if (view_) {
        view_->setDocument(nullptr);
        delete view_.data();
    }
}

bool TReportDocument::HasDocument(std::string& error) const
{
    if (document_)
        return true;
    error = "No report document is open: WORD.FILENEW or WORD.FILEOPEN makes one.";
    return false;
}

bool TReportDocument::FileNew(const std::string& templateName, std::string& error)
{
    auto document = std::make_unique<ReportTextDocument>();
    document->setDefaultFont(QFont(QStringLiteral("Liberation Serif"), 12));
    // The view lets go of the old document before it goes.
    if (view_)
        view_->setDocument(document.get());
    document_ = std::move(document);
    images_ = 0;
    return true;
}

bool TReportDocument::FileOpen(const std::string& path, std::string& error)
{
    const std::string extension = UpperExtension(path);
    const bool odf = extension != ".HTM" && extension != ".HTML" && extension != ".TXT";
    // Only a regular file, and no more than its form holds (an ODF text
    // carries its pictures).
    std::string read;
    FileError fileError;
    if (!ReadRegularFile(path, odf ? kDocumentFileLimit : kTextFileLimit, read, fileError)) {
        error = FileErrorText(path, fileError, false);
        return false;
    }
    const QByteArray bytes = QByteArray::fromStdString(read);
    std::string ignored;
    FileNew("Normal", ignored);
    ReportBudget budget;
    budget.stop = EscapePoll();
    budget.where = "of the report " + path;
    const auto refused = [&](const std::string& why) {
        document_.reset();
        error = budget.stopped ? LoadMessageText(58) : "The report " + path + " could not be opened: " + why + ".";
        return false;
    };
    if (odf) {
        std::string refusal;
        if (!ReadOdfText(bytes, *document_, images_, budget, refusal))
            return refused(refusal.empty()                        ? "it is no ODF text document of KAV"
                           : refusal.starts_with("it is too large") ? refusal
                                                                    : "it is damaged (" + refusal + ")");
        return true;
    }
    const QString text = QString::fromUtf8(bytes);
    if (extension == ".TXT") {
        document_->setPlainText(text);
        return true;
    }
    // Qt's importer is given no page that nests deeper, or asks for more
    // cells, than a report holds.
    if (const std::string refusal = HtmlShapeRefusal(std::string_view(read)); !refusal.empty())
        return refused("it is damaged (" + refusal + ")");
    // The pictures lie beside the page, as the HTML form writes them, and
    // are read by the program's rule while the page is.
    auto& document = static_cast<ReportTextDocument&>(*document_);
    document.reading = &budget;
    document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(qt::ToQString(path)).absolutePath() + QLatin1Char('/')));
    document.setHtml(text);
    // The pictures read now are the report's own from here on, under the
    // names new pastes continue.
    RenamePictures(document, document, [this](int) { return QStringLiteral("kav-picture-%1.png").arg(++images_); });
    // Held in memory now: the names are the document's own, not the folder's.
    document.setBaseUrl(QUrl());
    document.reading = nullptr;
    if (budget.stopped)
        return refused({});
    return true;
}

bool TReportDocument::PasteText(const QString& raw, std::string& error)
{
    QString text = raw;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    QTextCursor cursor = EndOf(*document_);
    if (!text.contains(QLatin1Char('\t'))) {
        cursor.insertText(text);
        return true;
    }
    // Tab-separated lines (a table of the program) become a table, of no
    // more cells than a table of a report holds.
    const QStringList lines = text.split(QLatin1Char('\n'));
    std::int64_t columns = 1;
    for (const QString& line : lines)
        columns = std::max<std::int64_t>(columns, line.count(QLatin1Char('\t')) + 1);
    if (const std::string why = TableCellsRefusal(lines.size(), columns); !why.empty()) {
        error = "The clipboard was not pasted: " + why + ".";
        return false;
    }
    QTextTableFormat format;
    format.setCellPadding(3);
    format.setCellSpacing(0);
    format.setBorder(0.5);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    const int first = cursor.position();
    const OneEdit edit(cursor);
    QTextTable* table = cursor.insertTable(static_cast<int>(lines.size()), static_cast<int>(columns), format);
    const ZipReader::StopPoll stop = EscapePoll();
    for (int r = 0; r < lines.size(); ++r) {
        // Escape stops a long table, and takes back what it built.
        if (stop()) {
            QTextCursor built(document_.get());
            built.setPosition(first);
            built.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            built.removeSelectedText();
            error = LoadMessageText(58);
            return false;
        }
        const QStringList cells = lines[r].split(QLatin1Char('\t'));
        for (int c = 0; c < cells.size(); ++c)
            table->cellAt(r, c).firstCursorPosition().insertText(cells[c]);
    }
    return true;
}

// A copy of another program as HTML, held to the bounds of a report read
// from a file.
bool TReportDocument::PasteHtml(const QString& html, std::string& error)
{
    const QByteArray utf8 = html.toUtf8();
    if (const std::string refusal = HtmlShapeRefusal(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
        !refusal.empty()) {
        error = "The clipboard was not pasted: " + refusal + ".";
        return false;
    }
    ReportBudget budget;
    budget.stop = EscapePoll();
    budget.where = "on the clipboard";
    auto& document = static_cast<ReportTextDocument&>(*document_);
    document.reading = &budget;
    EndOf(document).insertHtml(html);
    // The pictures it named are held from here on.
    RenamePictures(document, document, [this](int) { return QStringLiteral("kav-picture-%1.png").arg(++images_); });
    document.reading = nullptr;
    return true;
}

bool TReportDocument::PasteImage(bool picture)
{
    const QMimeData* data = ClipboardData();
    if (!data)
        return false;
    QImage image;
    if (picture && data->hasFormat(QStringLiteral("image/svg+xml"))) {
        // The program's picture drawn at twice its size, for print.
        QSvgRenderer renderer(data->data(QStringLiteral("image/svg+xml")));
        if (!renderer.isValid())
            return false;
        const QSize size = renderer.defaultSize().isValid() ? renderer.defaultSize() : QSize(400, 300);
        image = QImage(size * 2, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        image.setDevicePixelRatio(2);
    } else if (data->hasImage()) {
        image = qvariant_cast<QImage>(data->imageData());
    } else if (data->hasFormat(QStringLiteral("image/png"))) {
        image.loadFromData(data->data(QStringLiteral("image/png")), "PNG");
    }
    if (image.isNull())
        return false;
    const QString name = QStringLiteral("kav-picture-%1.png").arg(++images_);
    document_->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(image.width() / image.devicePixelRatio());
    format.setHeight(image.height() / image.devicePixelRatio());
    EndOf(*document_).insertImage(format);
    return true;
}

bool TReportDocument::PasteSpecial(int type, std::string& error)
{
    if (!HasDocument(error))
        return false;
    const QMimeData* data = ClipboardData();
    bool pasted = false;
    switch (type) {
    case rpRtf:
        if (data && data->hasHtml())
            pasted = PasteHtml(data->html(), error);
        else
            pasted = data && data->hasText() && PasteText(data->text(), error);
        break;
    case rpText: pasted = data && data->hasText() && PasteText(data->text(), error); break;
    case rpPicture:
    case rpEnhanced: pasted = PasteImage(true); break;
    default: pasted = PasteImage(false); break;
    }
    if (!pasted && error.empty())
        error = "The clipboard holds nothing that can be pasted that way.";
    return pasted;
}

bool TReportDocument::Paste(std::string& error)
{
    if (!HasDocument(error))
        return false;
    const QMimeData* data = ClipboardData();
    if (data && data->hasFormat(QStringLiteral("image/svg+xml")) && PasteImage(true))
        return true;
    if (data && (data->hasImage() || data->hasFormat(QStringLiteral("image/png"))) && PasteImage(false))
        return true;
    if (data && data->hasText())
        return PasteText(data->text(), error);
    error = "The clipboard is empty.";
    return false;
}

bool TReportDocument::Insert(const std::string& text, std::string& error)
{
    if (!HasDocument(error))
        return false;
    QTextCursor cursor = EndOf(*document_);
    const QStringList paragraphs = qt::ToQString(text).split(QLatin1Char('\r'));
    for (int i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(paragraphs[i]);
    }
    return true;
}

bool TReportDocument::FileSaveAs(const std::string& path, std::string& error)
{
    if (!HasDocument(error))
        return false;
    const std::string extension = UpperExtension(path);
    QByteArray bytes;
    if (extension == ".HTM" || extension == ".HTML") {
        // The pictures go beside the page as PNG files named after it.
        const QFileInfo target(qt::ToQString(path));
        std::vector<std::pair<QString, QImage>> pictures;
        const std::unique_ptr<QTextDocument> page = WithPicturesNamed(*document_, target.completeBaseName(), pictures);
        for (const auto& [name, image] : pictures) {
            const std::string picturePath = qt::FromQString(target.absolutePath() + QLatin1Char('/') + name);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, "PNG")) {
                error = "The picture " + picturePath + " of the report could not be made.";
                return false;
            }
            if (!SaveBytes(picturePath, png, error))
                return false;
        }
        bytes = page->toHtml().toUtf8();
    } else if (extension == ".TXT") {
        bytes = PlainTextOf(*document_).toUtf8();
    } else {
        // Made in memory, then written beside the target and renamed over it.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QTextDocumentWriter writer(&buffer, QByteArrayLiteral("odf"));
        if (!writer.write(document_.get())) {
            error = "The report could not be made for " + path + ".";
            return false;
        }
        bytes = buffer.data();
    }
    return SaveBytes(path, bytes, error);
}

void TReportDocument::SetVisible(bool visible)
{
    if (!visible) {
        if (view_)
            view_->hide();
        return;
    }
    if (!view_) {
        view_ = new QTextEdit;
        view_->setAttribute(Qt::WA_DeleteOnClose);
        view_->setReadOnly(true);
        view_->setWindowTitle(QStringLiteral("KAV Report"));
        view_->resize(640, 720);
    }
    if (document_)
        view_->setDocument(document_.get());
    view_->show();
    view_->raise();
}

bool TReportDocument::Quit()
{
    if (view_) {
        view_->setDocument(nullptr);
        view_->close();
    }
    document_.reset();
    return true;
}

void InstallReportDocument()
{
    CreateReportWriter = []() -> std::unique_ptr<ReportWriter> { return std::make_unique<TReportDocument>(); };
}

} // namespace kav

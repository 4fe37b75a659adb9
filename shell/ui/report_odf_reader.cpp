#include "shell/ui/report_odf_reader.h"

#include <QBuffer>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <vector>

namespace kav {

namespace {

// The largest content.xml read.
constexpr std::size_t kContentLimit = 64u * 1024u * 1024u;

// The attributes of one element, and the namespaces declared on the
// elements open at once: Qt's XML reader compares each attribute with the
// others of its element and looks each name up among the namespaces in
// scope, so that more of either costs it their square. An element of ODF
// text has some tens, its root some tens of namespaces.
constexpr int kAttributesPerElement = 256;
constexpr int kNamespacesInScope = 256;

// Reads the XML of a report's part as far as its marks go (elements,
// attributes, namespace declarations, text, comments, processing
// instructions) before Qt's XML reader is given it; false, with the
// budget's refusal set, past a bound or at a document type declaration (the
// reader of the report counts its elements and attributes as it reads them). Malformed XML is left to Qt's reader to find.
bool ScanOdfXml(const std::vector<std::uint8_t>& xml, ReportBudget& budget)
{
    const std::size_t n = xml.size();
    std::size_t at = 0;
    std::vector<int> declared;  // namespaces declared by each open element
    int inScope = 0;
    const auto startsAt = [&](std::size_t i, const char* s) {
        for (std::size_t k = 0; s[k]; ++k)
            if (i + k >= n || xml[i + k] != static_cast<std::uint8_t>(s[k]))
                return false;
        return true;
    };
    const auto skipTo = [&](std::size_t from, const char* end) {
        for (std::size_t i = from; i < n; ++i)
            if (startsAt(i, end))
                return i + std::char_traits<char>::length(end);
        return n;
    };
    const auto space = [](std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (at < n && budget.Refusal().empty()) {
        // Text: Qt's reader takes it in one pass; the reader of the report
        // counts what it keeps.
        if (xml[at] != '<') {
            ++at;
            continue;
        }
        if (startsAt(at, "<?")) {
            at = skipTo(at + 2, "?>");
        } else if (startsAt(at, "<!--")) {
            at = skipTo(at + 4, "-->");
        } else if (startsAt(at, "<![CDATA[")) {
            at = skipTo(at + 9, "]]>");
        } else if (startsAt(at, "<!")) {
            budget.Refuse("it holds a document type declaration, which no report needs");
            return false;
        } else if (startsAt(at, "</")) {
            at = skipTo(at + 2, ">");
            if (!declared.empty()) {
                inScope -= declared.back();
                declared.pop_back();
            }
        } else {
            // An element: its name, then its attributes up to ">" or "/>".
            ++at;
            while (at < n && !space(xml[at]) && xml[at] != '>' && xml[at] != '/')
                ++at;
            int attributes = 0, namespaces = 0;
            bool empty = false;
            while (at < n) {
                const std::uint8_t c = xml[at];
                if (c == '>') {
                    ++at;
                    break;
                }
                if (c == '/') {
                    empty = true;
                    ++at;
                    continue;
                }
                if (space(c)) {
                    ++at;
                    continue;
                }
                const std::size_t name = at;
                while (at < n && xml[at] != '=' && xml[at] != '>' && !space(xml[at]))
                    ++at;
                const bool declaration = startsAt(name, "xmlns") && (at - name == 5 || xml[name + 5] == ':');
                while (at < n && (space(xml[at]) || xml[at] == '='))
                    ++at;
                if (at < n && (xml[at] == '"' || xml[at] == '\'')) {
                    const std::uint8_t quote = xml[at++];
                    while (at < n && xml[at] != quote)
                        ++at;
                    ++at;
                }
                if (++attributes > kAttributesPerElement) {
                    budget.Refuse("an element of it has more than the " + Grouped(kAttributesPerElement) +
                                  " attributes that an element of a report may have");
                    return false;
                }
                if (declaration && ++inScope > kNamespacesInScope) {
                    budget.Refuse("it declares more than the " + Grouped(kNamespacesInScope) +
                                  " namespaces that a report may declare at once");
                    return false;
                }
                namespaces += declaration;
                empty = false;
            }
            if (empty)
                inScope -= namespaces;
            else
                declared.push_back(namespaces);
            if (static_cast<int>(declared.size()) > kReportNestingLimit) {
                budget.Refuse("its elements nest deeper than " + std::to_string(kReportNestingLimit));
                return false;
            }
        }
    }
    return budget.Refusal().empty();
}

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

    bool Read(QIODevice& content)
    {
        const OneEdit edit(cursor_);
        xml_.setDevice(&content);
        // Before the root: a document type declaration is refused before
        // anything it declares is used.
        for (;;) {
            const QXmlStreamReader::TokenType token = xml_.readNext();
            if (token == QXmlStreamReader::DTD) {
                budget_.Refuse("it holds a document type declaration, which no report needs");
                return false;
            }
            if (token == QXmlStreamReader::StartElement)
                break;
            if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
                return false;
        }
        depth_ = 1;
        budget_.Take(ReportPart::Element);
        budget_.Take(ReportPart::Attribute, xml_.attributes().size() + xml_.namespaceDeclarations().size());
        // The root alone: nothing is read past its end.
        if (xml_.name() != QLatin1String("document-content"))
            return false;
        while (NextStart()) {
            if (xml_.name() == QLatin1String("automatic-styles"))
                ReadStyles();
            else if (xml_.name() == QLatin1String("body"))
                ReadBody();
            else
                Skip();
        }
        return !xml_.hasError() && !Failed() && sawText_;
    }

private:
    // A report past a bound (or stopped) is read no further.
    bool Failed() const { return xml_.hasError() || !budget_.Refusal().empty() || budget_.stopped; }

    // The next token. Every element is counted, and none lies deeper than
    // a report of a word processor goes (the file is read without
    // recursion, so no depth takes the program's stack).
    QXmlStreamReader::TokenType Next()
    {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth_ > kReportNestingLimit)
                budget_.Refuse("its elements nest deeper than " + std::to_string(kReportNestingLimit));
            else if (budget_.Take(ReportPart::Element))
                budget_.Take(ReportPart::Attribute,
                             xml_.attributes().size() + xml_.namespaceDeclarations().size());
            if (!budget_.Refusal().empty())
                xml_.raiseError(QStringLiteral("refused"));
        } else if (token == QXmlStreamReader::EndElement) {
            --depth_;
        }
        return token;
    }

    // The next element inside the element being read; false at its end.
    bool NextStart()
    {
        while (!Failed()) {
            const QXmlStreamReader::TokenType token = Next();
            if (token == QXmlStreamReader::StartElement)
                return true;
            if (token == QXmlStreamReader::EndElement || token == QXmlStreamReader::EndDocument ||
                token == QXmlStreamReader::Invalid)
                return false;
        }
        return false;
    }

    // The rest of the element just begun, its elements counted.
    void Skip()
    {
        const int depth = depth_;
        while (!Failed() && depth_ >= depth) {
            const QXmlStreamReader::TokenType token = Next();
            if (token == QXmlStreamReader::EndDocument || token == QXmlStreamReader::Invalid)
                return;
        }
    }

    // The next start element inside the element being read, also inside the
    // groups entered in it (entered counts them, each one less at its end);
    // false at the element's own end, or when the report is read no further.
    bool NextInGroups(std::size_t& entered)
    {
        while (!Failed()) {
            if (NextStart())
                return true;
            if (entered == 0 || xml_.hasError() || xml_.atEnd())
                return false;
            --entered;
        }
        return false;
    }

    // Text of the file, counted before it is kept.
    bool TakeText(std::int64_t size)
    {
        if (budget_.Take(ReportPart::Character, size))
            return true;
        xml_.raiseError(QStringLiteral("refused"));
        return false;
    }

    void ReadStyles()
    {
        while (NextStart()) {
            if (xml_.name() != QLatin1String("style")) {
                Skip();
                continue;
            }
            if (!budget_.Take(ReportPart::Style)) {
                xml_.raiseError(QStringLiteral("refused"));
                return;
            }
            const QString name = xml_.attributes().value(QLatin1String("style:name")).toString();
            OdfStyle style;
            while (NextStart()) {
                const QXmlStreamAttributes a = xml_.attributes();
                if (xml_.name() == QLatin1String("text-properties")) {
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
                } else if (xml_.name() == QLatin1String("paragraph-properties")) {
                    const auto align = a.value(QLatin1String("fo:text-align"));
                    style.hasAlignment = !align.isEmpty();
                    if (align == QLatin1String("center"))
                        style.alignment = Qt::AlignHCenter;
                    else if (align == QLatin1String("end") || align == QLatin1String("right"))
                        style.alignment = Qt::AlignRight;
                    else if (align == QLatin1String("justify"))
                        style.alignment = Qt::AlignJustify;
                }
                Skip();
            }
            styles_[name] = style;
        }
    }

    void ReadBody()
    {
        while (NextStart()) {
            if (xml_.name() == QLatin1String("text")) {
                sawText_ = true;
                ReadFlow();
            } else {
                Skip();
            }
        }
    }

    // Paragraphs, headings, lists and tables, in order; lists, list items
    // and sections are read as the flow they hold.
    void ReadFlow()
    {
        std::size_t entered = 0;
        while (NextInGroups(entered)) {
            const auto name = xml_.name();
            if (name == QLatin1String("p") || name == QLatin1String("h"))
                ReadParagraph();
            else if (name == QLatin1String("table"))
                ReadTable();
            else if (name == QLatin1String("list") || name == QLatin1String("list-item") ||
                     name == QLatin1String("section"))
                ++entered;
            else
                Skip();
        }
    }

    bool NewBlock(const QString& styleName)
    {
        if (!budget_.Take(ReportPart::Paragraph)) {
            xml_.raiseError(QStringLiteral("refused"));
            return false;
        }
        QTextBlockFormat block;
        if (const auto s = styles_.find(styleName); s != styles_.end() && s->second.hasAlignment)
            block.setAlignment(s->second.alignment);
        if (firstBlock_) {
            cursor_.setBlockFormat(block);
            firstBlock_ = false;
        } else {
            cursor_.insertBlock(block, QTextCharFormat());
        }
        return true;
    }

    void ReadParagraph()
    {
        const QString style = xml_.attributes().value(QLatin1String("text:style-name")).toString();
        if (!NewBlock(style))
            return;
        atLineStart_ = true;
        pendingBlank_ = false;
        ReadInline(StyleChars(style));
    }

    // White space of the file's own layout counts as one blank between
    // words, and as nothing at the start and end of a paragraph; <text:s/>
    // and <text:tab/> stand for the blanks that were typed.
    void InsertCollapsed(QStringView text, const QTextCharFormat& format)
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
    void ReadInline(const QTextCharFormat& format)
    {
        std::vector<QTextCharFormat> formats{format};
        while (!xml_.atEnd() && !Failed()) {
            const QXmlStreamReader::TokenType token = Next();
            if (token == QXmlStreamReader::EndElement) {
                formats.pop_back();
                if (formats.empty())
                    return;
                continue;
            }
            if (token == QXmlStreamReader::Characters) {
                if (TakeText(xml_.text().size()))
                    InsertCollapsed(xml_.text(), formats.back());
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QTextCharFormat current = formats.back();
            const auto name = xml_.name();
            if (name == QLatin1String("span") || name == QLatin1String("a")) {
                // Each run of its own format is a fragment of the document,
                // and a style of its own when the report is saved.
                if (!budget_.Take(ReportPart::Span)) {
                    xml_.raiseError(QStringLiteral("refused"));
                    return;
                }
                QTextCharFormat inner = current;
                if (name == QLatin1String("span"))
                    inner.merge(StyleChars(xml_.attributes().value(QLatin1String("text:style-name")).toString()));
                formats.push_back(inner);
            } else if (name == QLatin1String("s")) {
                BeforeContent(current);
                const int count = std::clamp(xml_.attributes().value(QLatin1String("text:c")).toInt(), 1, 1000);
                budget_.blanksLeft -= count;
                if (budget_.blanksLeft < 0) {
                    budget_.Refuse("it asks for more than " + Grouped(kReportTypedBlankLimit) + " blanks");
                    xml_.raiseError(QStringLiteral("refused"));
                    return;
                }
                if (!TakeText(count))
                    return;
                cursor_.insertText(QString(count, QLatin1Char(' ')), current);
                Skip();
            } else if (name == QLatin1String("tab")) {
                BeforeContent(current);
                if (!TakeText(1))
                    return;
                cursor_.insertText(QStringLiteral("\t"), current);
                Skip();
            } else if (name == QLatin1String("line-break")) {
                // A line of its own to lay out, as a paragraph is.
                if (!TakeText(1))
                    return;
                if (!budget_.Take(ReportPart::Paragraph)) {
                    xml_.raiseError(QStringLiteral("refused"));
                    return;
                }
                cursor_.insertText(QString(QChar::LineSeparator), current);
                atLineStart_ = true;
                pendingBlank_ = false;
                Skip();
            } else if (name == QLatin1String("frame")) {
                BeforeContent(current);
                ReadFrame();
            } else {
                Skip();
            }
        }
    }

    void ReadFrame()
    {
        if (!budget_.Take(ReportPart::Frame)) {
            xml_.raiseError(QStringLiteral("refused"));
            return;
        }
        const QXmlStreamAttributes frame = xml_.attributes();
        while (NextStart()) {
            if (xml_.name() != QLatin1String("image")) {
                Skip();
                continue;
            }
            const std::string href = xml_.attributes().value(QLatin1String("xlink:href")).toString().toStdString();
            const Shown picture = Picture(href);
            if (budget_.stopped) {
                xml_.raiseError(QStringLiteral("stopped"));
                return;
            }
            if (!budget_.Refusal().empty()) {
                xml_.raiseError(QStringLiteral("refused"));
                return;
            }
            if (!picture.name.isEmpty()) {
                QTextImageFormat format;
                format.setName(picture.name);
                const double width = OdfLength(frame.value(QLatin1String("svg:width")).toString());
                const double height = OdfLength(frame.value(QLatin1String("svg:height")).toString());
                format.setWidth(width > 0 ? width : picture.size.width());
                format.setHeight(height > 0 ? height : picture.size.height());
                cursor_.insertImage(format);
            }
            Skip();
        }
    }

    // A table's cells as text (paragraphs of a cell on lines of their own),
    // no more of them than a table of a report holds.
    void ReadTable()
    {
        if (!budget_.Take(ReportPart::Table)) {
            xml_.raiseError(QStringLiteral("refused"));
            return;
        }
        std::vector<QStringList> rows;
        ReadTableRows(rows);
        if (Failed())
            return;
        std::int64_t columns = 0;
        for (const QStringList& r : rows)
            columns = std::max<std::int64_t>(columns, r.size());
        if (rows.empty() || columns == 0)
            return;
        if (std::string why = TableCellsRefusal(static_cast<std::int64_t>(rows.size()), columns); !why.empty()) {
            budget_.Refuse(why);
            xml_.raiseError(QStringLiteral("refused"));
            return;
        }
        if (!budget_.Take(ReportPart::Cell, static_cast<std::int64_t>(rows.size()) * columns)) {
            xml_.raiseError(QStringLiteral("refused"));
            return;
        }
        if (!NewBlock({}))
            return;
        QTextTableFormat format;
        format.setCellPadding(3);
        format.setCellSpacing(0);
        format.setBorder(0.5);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        QTextTable* table = cursor_.insertTable(static_cast<int>(rows.size()), static_cast<int>(columns), format);
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            // Escape stops a long table.
            if (budget_.Stopped()) {
                xml_.raiseError(QStringLiteral("stopped"));
                return;
            }
            for (int c = 0; c < rows[static_cast<std::size_t>(r)].size(); ++c)
                table->cellAt(r, c).firstCursorPosition().insertText(rows[static_cast<std::size_t>(r)][c]);
        }
        cursor_.movePosition(QTextCursor::End);
    }

    // The rows of a table, also those in row groups (read as rows of the
    // table itself).
    void ReadTableRows(std::vector<QStringList>& rows)
    {
        std::size_t entered = 0;
        while (NextInGroups(entered)) {
            const auto name = xml_.name();
            if (name == QLatin1String("table-row")) {
                QStringList cells;
                while (NextStart()) {
                    if (xml_.name() == QLatin1String("table-cell"))
                        cells << CellText();
                    else
                        Skip();
                }
                rows.push_back(cells);
            } else if (name == QLatin1String("table-rows") || name == QLatin1String("table-header-rows")) {
                ++entered;
            } else {
                Skip();
            }
        }
    }

    // The paragraphs of a cell, each its text with the blanks between words
    // made one.
    QString CellText()
    {
        QStringList paragraphs;
        while (NextStart()) {
            if (xml_.name() != QLatin1String("p") && xml_.name() != QLatin1String("h")) {
                Skip();
                continue;
            }
            if (!budget_.Take(ReportPart::Paragraph)) {
                xml_.raiseError(QStringLiteral("refused"));
                break;
            }
            QString text;
            const int depth = depth_;
            while (!Failed() && depth_ >= depth) {
                const QXmlStreamReader::TokenType token = Next();
                if (token == QXmlStreamReader::Characters && TakeText(xml_.text().size()))
                    text += xml_.text();
                else if (token == QXmlStreamReader::EndDocument || token == QXmlStreamReader::Invalid)
                    break;
            }
            paragraphs << text.simplified();
        }
        return paragraphs.join(QLatin1Char('\n'));
    }

    // A picture as the document holds it: its name there and its size.
    struct Shown {
        QString name;
        QSize size;
    };

    // A picture of the archive, read and decoded once however often the
    // text shows it, when its bytes and pixels fit what the report has
    // left; a placeholder past that (one for all of them). Escape is asked
    // before each.
    Shown Picture(const std::string& href)
    {
        if (const auto known = shown_.find(href); known != shown_.end())
            return known->second;
        if (budget_.Stopped())
            return {};
        if (!budget_.Take(ReportPart::Picture))
            return {};
        QImage image;
        std::string why;
        const std::int64_t size = zip_.SizeOf(href);
        if (size > budget_.pictureBytesLeft) {
            why = "its " + Grouped(size) + " bytes pass the " + Grouped(kReportPictureByteLimit) +
                  " that the pictures of a report may take in all";
        } else if (size >= 0) {
            std::vector<std::uint8_t> bytes;
            if (zip_.ReadOnce(href, bytes, static_cast<std::size_t>(size), budget_.stop)) {
                budget_.pictureBytesLeft -= static_cast<std::int64_t>(bytes.size());
                bool tooLarge = false;
                image = DecodeReportPicture(std::move(bytes), budget_, why, tooLarge);
                if (!tooLarge)
                    why.clear();  // a picture that cannot be read is left out without a word, as before
            }
        }
        if (zip_.Stopped()) {
            budget_.stopped = true;
            return {};
        }
        Shown shown;
        if (!image.isNull()) {
            shown.name = QStringLiteral("kav-picture-%1.png").arg(++pictures_);
            shown.size = image.size();
            document_.addResource(QTextDocument::ImageResource, QUrl(shown.name), image);
        } else if (!why.empty()) {
            budget_.NotePictureLeftOut(href, why);
            if (placeholder_.isEmpty()) {
                placeholder_ = QStringLiteral("kav-picture-%1.png").arg(++pictures_);
                document_.addResource(QTextDocument::ImageResource, QUrl(placeholder_), PicturePlaceholder());
            }
            shown.name = placeholder_;
            shown.size = PicturePlaceholder().size();
        }
        shown_.emplace(href, shown);
        return shown;
    }

    ZipReader& zip_;
    QTextDocument& document_;
    QTextCursor cursor_;
    int& pictures_;
    ReportBudget& budget_;
    QXmlStreamReader xml_;
    int depth_ = 0;
    std::map<std::string, Shown> shown_;
    QString placeholder_;  // the name of the one placeholder, once one is needed
    std::map<QString, OdfStyle> styles_;
    bool firstBlock_ = true;
    bool sawText_ = false;
    bool atLineStart_ = true;
    bool pendingBlank_ = false;
};

} // namespace

bool ReadOdfText(std::string bytes, QTextDocument& document, int& pictures, ReportBudget& budget,
                 std::string* tooLarge)
{
    ZipReader zip;
    std::vector<std::uint8_t> archive(bytes.begin(), bytes.end());
    bytes = {};
    std::vector<std::uint8_t> content;
    if (!zip.Open(std::move(archive)) ||
        !zip.ReadOnce("content.xml", content, kContentLimit, budget.stop)) {
        budget.stopped = budget.stopped || zip.Stopped();
        if (tooLarge && zip.PartTooLarge())
            *tooLarge = zip.Refusal();
        return false;
    }
    // Qt's XML reader holds a run of text, or an attribute's value, whole
    // before it gives it: no run of the file between its marks may be
    // longer than all the text a report holds.
    for (auto at = content.begin(); at != content.end();) {
        const auto mark = std::find(at, content.end(), std::uint8_t{'<'});
        if (mark - at > ReportPartLimit(ReportPart::Character)) {
            budget.Take(ReportPart::Character, mark - at);
            return false;
        }
        at = mark == content.end() ? mark : mark + 1;
    }
    // Qt's XML reader is given no content that asks it for more than a
    // report holds.
    ReportBudget scan;
    if (!ScanOdfXml(content, scan)) {
        budget.Refuse(scan.Refusal());
        return false;
    }
    std::vector<std::uint8_t> mimetype;
    if (zip.Read("mimetype", mimetype) &&
        std::string(mimetype.begin(), mimetype.end()) != "application/vnd.oasis.opendocument.text")
        return false;
    // Read a piece at a time from the bytes as they stand.
    QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(content.data()),
                                             static_cast<qsizetype>(content.size()));
    QBuffer device(&raw);
    device.open(QIODevice::ReadOnly);
    OdfReader reader(zip, document, pictures, budget);
    const bool read = reader.Read(device);
    budget.NotePicturesLeftOut();
    return read && !budget.stopped && budget.Refusal().empty();
}

} // namespace kav

#include "shell/ui/report_document.h"

#include "platform/qt/qt_text.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "runtime/zip_reader.h"
#include "shell/command_line.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QImage>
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

#include <functional>
#include <map>

namespace kav {

namespace {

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
    OdfReader(ZipReader& zip, QTextDocument& document, int& pictures, const ZipReader::StopPoll& stop)
        : zip_(zip), document_(document), cursor_(&document), pictures_(pictures), stop_(stop)
    {
    }

    // Whether the user stopped the reading of a picture.
    bool Stopped() const { return stopped_; }

    bool Read(const QByteArray& content)
    {
        QXmlStreamReader xml(content);
        // The root alone: nothing is read past its end.
        if (!xml.readNextStartElement() || xml.name() != QLatin1String("document-content"))
            return false;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("automatic-styles"))
                ReadStyles(xml);
            else if (xml.name() == QLatin1String("body"))
                ReadBody(xml);
            else
                xml.skipCurrentElement();
        }
        return !xml.hasError() && sawText_;
    }

private:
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
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("text")) {
                sawText_ = true;
                ReadFlow(xml);
            } else {
                xml.skipCurrentElement();
            }
        }
    }

    // Paragraphs, headings, lists and tables, in order.
    void ReadFlow(QXmlStreamReader& xml)
    {
        while (xml.readNextStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("p") || name == QLatin1String("h"))
                ReadParagraph(xml);
            else if (name == QLatin1String("table"))
                ReadTable(xml);
            else if (name == QLatin1String("list") || name == QLatin1String("list-item") ||
                     name == QLatin1String("section"))
                ReadFlow(xml);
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

    // Text, spans, blanks, tabs, line breaks and pictures up to the element's end.
    void ReadInline(QXmlStreamReader& xml, const QTextCharFormat& format)
    {
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::EndElement)
                return;
            if (token == QXmlStreamReader::Characters) {
                InsertCollapsed(xml.text().toString(), format);
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            const auto name = xml.name();
            if (name == QLatin1String("span")) {
                QTextCharFormat inner = format;
                inner.merge(StyleChars(xml.attributes().value(QLatin1String("text:style-name")).toString()));
                ReadInline(xml, inner);
            } else if (name == QLatin1String("s")) {
                BeforeContent(format);
                const int count = std::clamp(xml.attributes().value(QLatin1String("text:c")).toInt(), 1, 1000);
                cursor_.insertText(QString(count, QLatin1Char(' ')), format);
                xml.skipCurrentElement();
            } else if (name == QLatin1String("tab")) {
                BeforeContent(format);
                cursor_.insertText(QStringLiteral("\t"), format);
                xml.skipCurrentElement();
            } else if (name == QLatin1String("line-break")) {
                cursor_.insertText(QString(QChar::LineSeparator), format);
                atLineStart_ = true;
                pendingBlank_ = false;
                xml.skipCurrentElement();
            } else if (name == QLatin1String("frame")) {
                BeforeContent(format);
                ReadFrame(xml);
            } else if (name == QLatin1String("a")) {
                ReadInline(xml, format);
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
            if (stopped_) {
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

    // A table's cells as text (paragraphs of a cell on lines of their own).
    void ReadTable(QXmlStreamReader& xml)
    {
        std::vector<QStringList> rows;
        ReadTableRows(xml, rows);
        int columns = 0;
        for (const QStringList& r : rows)
            columns = std::max(columns, static_cast<int>(r.size()));
        if (rows.empty() || columns == 0)
            return;
        NewBlock({});
        QTextTableFormat format;
        format.setCellPadding(3);
        format.setCellSpacing(0);
        format.setBorder(0.5);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        QTextTable* table = cursor_.insertTable(static_cast<int>(rows.size()), columns, format);
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            for (int c = 0; c < rows[static_cast<std::size_t>(r)].size(); ++c)
                table->cellAt(r, c).firstCursorPosition().insertText(rows[static_cast<std::size_t>(r)][c]);
        cursor_.movePosition(QTextCursor::End);
    }

    void ReadTableRows(QXmlStreamReader& xml, std::vector<QStringList>& rows)
    {
        while (xml.readNextStartElement()) {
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
                ReadTableRows(xml, rows);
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

    // A picture of the archive, decoded once however often the text shows it.
    QImage Picture(const std::string& href)
    {
        if (const auto known = decoded_.find(href); known != decoded_.end())
            return known->second;
        std::vector<std::uint8_t> bytes;
        QImage image;
        if (zip_.Read(href, bytes, 256u * 1024u * 1024u, stop_))
            image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
        if (zip_.Stopped()) {
            stopped_ = true;
            return {};
        }
        decoded_.emplace(href, image);
        return image;
    }

    ZipReader& zip_;
    QTextDocument& document_;
    QTextCursor cursor_;
    int& pictures_;
    ZipReader::StopPoll stop_;
    std::map<std::string, QImage> decoded_;
    bool stopped_ = false;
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
// are no such document, or when stop ended the reading (stopped is set).
bool ReadOdfText(const QByteArray& bytes, QTextDocument& document, int& pictures, const ZipReader::StopPoll& stop,
                 bool& stopped)
{
    stopped = false;
    ZipReader zip;
    std::vector<std::uint8_t> content;
    if (!zip.Open(std::vector<std::uint8_t>(bytes.begin(), bytes.end())) ||
        !zip.Read("content.xml", content, 64u * 1024u * 1024u, stop)) {
        stopped = zip.Stopped();
        return false;
    }
    std::vector<std::uint8_t> mimetype;
    if (zip.Read("mimetype", mimetype) &&
        std::string(mimetype.begin(), mimetype.end()) != "application/vnd.oasis.opendocument.text")
        return false;
    OdfReader reader(zip, document, pictures, stop);
    const bool read =
        reader.Read(QByteArray(reinterpret_cast<const char*>(content.data()), static_cast<qsizetype>(content.size())));
    stopped = reader.Stopped();
    return read && !stopped;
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
    auto document = std::make_unique<QTextDocument>();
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
    if (odf) {
        // Escape stops a report whose pictures take long to unpack.
        const ZipReader::StopPoll stop = [] {
            CheckForUserBreak();
            return UserStopFlag;
        };
        bool stopped = false;
        if (!ReadOdfText(bytes, *document_, images_, stop, stopped)) {
            document_.reset();
            error = stopped ? LoadMessageText(58)
                            : "The report " + path + " could not be opened: it is no ODF text document of KAV.";
            return false;
        }
        return true;
    }
    const QString text = QString::fromUtf8(bytes);
    if (extension == ".TXT") {
        document_->setPlainText(text);
        return true;
    }
    // The pictures lie beside the page, as the HTML form writes them.
    document_->setBaseUrl(QUrl::fromLocalFile(QFileInfo(qt::ToQString(path)).absolutePath() + QLatin1Char('/')));
    document_->setHtml(text);
    // The pictures read now are the report's own from here on, under the
    // names new pastes continue.
    RenamePictures(*document_, *document_, [this](int) { return QStringLiteral("kav-picture-%1.png").arg(++images_); });
    // Held in memory now: the names are the document's own, not the folder's.
    document_->setBaseUrl(QUrl());
    return true;
}

bool TReportDocument::PasteText(const QString& raw)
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
    // Tab-separated lines (a table of the program) become a table.
    const QStringList lines = text.split(QLatin1Char('\n'));
    int columns = 1;
    for (const QString& line : lines)
        columns = std::max(columns, static_cast<int>(line.count(QLatin1Char('\t'))) + 1);
    QTextTableFormat format;
    format.setCellPadding(3);
    format.setCellSpacing(0);
    format.setBorder(0.5);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    QTextTable* table = cursor.insertTable(static_cast<int>(lines.size()), columns, format);
    for (int r = 0; r < lines.size(); ++r) {
        const QStringList cells = lines[r].split(QLatin1Char('\t'));
        for (int c = 0; c < cells.size(); ++c)
            table->cellAt(r, c).firstCursorPosition().insertText(cells[c]);
    }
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
        if (data && data->hasHtml()) {
            EndOf(*document_).insertHtml(data->html());
            pasted = true;
        } else {
            pasted = data && data->hasText() && PasteText(data->text());
        }
        break;
    case rpText: pasted = data && data->hasText() && PasteText(data->text()); break;
    case rpPicture:
    case rpEnhanced: pasted = PasteImage(true); break;
    default: pasted = PasteImage(false); break;
    }
    if (!pasted)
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
        return PasteText(data->text());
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

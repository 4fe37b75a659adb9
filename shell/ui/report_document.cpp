#include "shell/ui/report_document.h"

#include "platform/qt/qt_picture_decode.h"
#include "platform/qt/qt_text.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "runtime/zip_reader.h"
#include "shell/command_line.h"
#include "shell/macro_language.h"
#include "shell/ui/report_html_filter.h"
#include "shell/ui/report_html_shape.h"
#include "shell/ui/report_odf_reader.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <QPixmap>
#include <QTextBlock>
#include <QTextFragment>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace kav {

namespace {

// A picture file that an HTML report names.
constexpr std::uint64_t kReportPictureFileLimit = std::uint64_t{64} << 20;

// The document of a report. What it names beyond itself (the pictures of an
// HTML page) is read only while a report is read, by the program's rule: a
// regular file of bounded size, its bytes and pixels within the report's
// bounds; what is not is left out, and the log says so once.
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
        // Past a bound the page is refused once Qt has read it; nothing
        // more is read for it.
        if (!reading->Refusal().empty() || reading->Stopped() || !reading->Take(ReportPart::Picture))
            return {};
        QVariant result;
        std::string why;
        const bool given = name.scheme() == QLatin1String("data");
        const std::string shown =
            qt::FromQString(name.isLocalFile() ? name.toLocalFile() : given ? QString() : name.toDisplayString());
        if (type != QTextDocument::ImageResource) {
            why = "it is no picture";
        } else {
            std::vector<std::uint8_t> bytes;
            if (given) {
                const QByteArray text = name.toEncoded(QUrl::FullyEncoded).mid(5);
                const qsizetype comma = text.indexOf(',');
                if (comma >= 0) {
                    const QByteArray data = QByteArray::fromPercentEncoding(text.mid(comma + 1));
                    const QByteArray decoded = text.left(comma).endsWith(";base64") ? QByteArray::fromBase64(data) : data;
                    bytes.assign(decoded.begin(), decoded.end());
                }
            } else if (name.isLocalFile()) {
                const std::uint64_t left = static_cast<std::uint64_t>(std::max<std::int64_t>(reading->pictureBytesLeft, 0));
                const std::uint64_t limit = std::min(kReportPictureFileLimit, left);
                std::string read;
                FileError error;
                if (ReadRegularFile(qt::FromQString(name.toLocalFile()), limit, read, error)) {
                    bytes.assign(read.begin(), read.end());
                    reading->pictureBytesLeft -= static_cast<std::int64_t>(read.size());
                } else {
                    why = error.kind == FileError::Kind::NotRegular ? "it is not a regular file"
                          : error.kind != FileError::Kind::TooLarge
                              ? FileErrorText(qt::FromQString(name.toLocalFile()), error, false)
                          : limit == kReportPictureFileLimit
                              ? "it is larger than " + std::to_string(kReportPictureFileLimit >> 20) + " MB"
                              : "its bytes pass the " + Grouped(kReportPictureByteLimit) +
                                    " that the pictures of a report may take in all";
                }
            } else {
                why = "it is no file of this computer";
            }
            bool tooLarge = false;
            if (why.empty()) {
                const QImage image = DecodeReportPicture(std::move(bytes), *reading, why, tooLarge);
                if (!image.isNull())
                    result = image;
                else if (tooLarge)
                    result = PicturePlaceholder();
            }
        }
        if (!why.empty())
            reading->NotePictureLeftOut(given ? std::string("given in the page") : shown, why);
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
// keeps one name, and a picture that cannot be found none. Returns the
// pictures under their new names, in order.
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
    // One edit: a change of each picture's format would lay its paragraph
    // out anew each time.
    QTextCursor cursor(&target);
    const OneEdit edit(cursor);
    for (const Place& p : places) {
        const QString old = p.format.name();
        auto known = renamed.find(old);
        if (known == renamed.end()) {
            const QImage image = PictureOf(from, old);
            // A picture that cannot be found is named nothing: Qt would
            // otherwise open the file of its name itself when it shows it,
            // by no rule of the program's.
            QString name;
            if (!image.isNull()) {
                name = nameOf(static_cast<int>(pictures.size()) + 1);
                target.addResource(QTextDocument::ImageResource, QUrl(name), image);
                pictures.emplace_back(name, image);
            }
            known = renamed.emplace(old, name).first;
        }
        if (known->second == old)
            continue;
        QTextImageFormat format = p.format;
        format.setName(known->second);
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
    // A report is built, never undone: nothing is kept to undo it.
    document->setUndoRedoEnabled(false);
    // The view lets go of the old document before it goes.
    if (view_)
        view_->setDocument(document.get());
    document_ = std::move(document);
    images_ = 0;
    pictures_ = std::make_unique<ReportPictures>();
    return true;
}

namespace {

// Whether the document Qt built holds no more than the bounds let it: the
// count before it was built is checked against what it holds.
bool WithinBounds(const QTextDocument& document, ReportBudget& budget)
{
    const std::int64_t blocks = document.blockCount();
    const auto past = [&](ReportPart part) {
        budget.Refuse(ReportPartRefusal(part));
        return false;
    };
    if (blocks > ReportPartLimit(ReportPart::Paragraph) + ReportPartLimit(ReportPart::Cell))
        return past(ReportPart::Paragraph);
    if (document.characterCount() > ReportPartLimit(ReportPart::Character) + blocks)
        return past(ReportPart::Character);
    return true;
}

// The lines and characters of plain text, counted as a report's.
bool CountPlainText(const QString& text, ReportBudget& budget)
{
    return budget.Take(ReportPart::Character, text.size()) &&
           budget.Take(ReportPart::Paragraph, text.count(QLatin1Char('\n')) + 1);
}

} // namespace

bool TReportDocument::FileOpen(const std::string& path, std::string& error)
{
    const std::string extension = UpperExtension(path);
    const bool odf = extension != ".HTM" && extension != ".HTML" && extension != ".TXT";
    // Only a regular file, and no more than its form holds (an ODF text
    // carries its pictures).
    std::string read;
    FileError fileError;
    if (!ReadRegularFile(path, odf ? kReportOdfFileLimit : kTextFileLimit, read, fileError)) {
        error = FileErrorText(path, fileError, false);
        return false;
    }
    std::string ignored;
    FileNew("Normal", ignored);
    ReportBudget budget;
    budget.stop = EscapePoll();
    budget.where = "of the report " + path;
    budget.pictures = pictures_.get();
    const auto refused = [&](const std::string& why) {
        document_.reset();
        error = budget.stopped ? LoadMessageText(58) : "The report " + path + " could not be opened: " + why + ".";
        return false;
    };
    const auto damaged = [&] { return refused("it is damaged (" + budget.Refusal() + ")"); };
    if (odf) {
        // A content larger than a report may take is named as such.
        std::string tooLarge;
        if (!ReadOdfText(std::move(read), *document_, images_, budget, &tooLarge))
            return !tooLarge.empty()            ? refused(tooLarge)
                   : budget.Refusal().empty() ? refused("it is no ODF text document of KAV")
                                              : damaged();
        return true;
    }
    const QString text = QString::fromUtf8(read);
    read = {};
    if (extension == ".TXT") {
        if (!CountPlainText(text, budget))
            return damaged();
        document_->setPlainText(text);
        return true;
    }
    // Qt's importer is given only what the filter passed, and no page that
    // asks for more than a report holds.
    QString page;
    if (!FilterHtmlReport(text, budget, page) || !CountHtmlReport(page, budget))
        return damaged();
    // The pictures lie beside the page, as the HTML form writes them, and
    // are read by the program's rule while the page is.
    auto& document = static_cast<ReportTextDocument&>(*document_);
    document.reading = &budget;
    document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(qt::ToQString(path)).absolutePath() + QLatin1Char('/')));
    document.setHtml(page);
    // The pictures read now are the report's own from here on, under the
    // names new pastes continue.
    RenamePictures(document, document, [this](int) { return QStringLiteral("kav-picture-%1.png").arg(++images_); });
    // Held in memory now: the names are the document's own, not the folder's.
    document.setBaseUrl(QUrl());
    document.reading = nullptr;
    budget.NotePicturesLeftOut();
    if (budget.stopped)
        return refused({});
    if (!budget.Refusal().empty() || !WithinBounds(document, budget))
        return damaged();
    return true;
}

bool TReportDocument::PasteText(const QString& raw, std::string& error)
{
    QString text = raw;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // Held to the bounds of a report, as another program's HTML copy is.
    ReportBudget budget;
    const auto refused = [&](const std::string& why) {
        error = "The clipboard was not pasted: " + why + ".";
        return false;
    };
    QTextCursor cursor = EndOf(*document_);
    if (!text.contains(QLatin1Char('\t'))) {
        if (!CountPlainText(text, budget))
            return refused(budget.Refusal());
        cursor.insertText(text);
        return true;
    }
    // Tab-separated lines (a table of the program) become a table, of no
    // more cells than a table of a report holds.
    std::int64_t rows = 1, columns = 1, inRow = 1;
    for (const QChar c : text) {
        if (c == QLatin1Char('\t'))
            columns = std::max(columns, ++inRow);
        else if (c == QLatin1Char('\n')) {
            ++rows;
            inRow = 1;
        }
    }
    if (const std::string why = TableCellsRefusal(rows, columns); !why.empty())
        return refused(why);
    if (!CountPlainText(text, budget))
        return refused(budget.Refusal());
    const QStringList lines = text.split(QLatin1Char('\n'));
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
    ReportBudget budget;
    budget.stop = EscapePoll();
    budget.where = "on the clipboard";
    budget.pictures = pictures_.get();
    QString page;
    if (!FilterHtmlReport(html, budget, page) || !CountHtmlReport(page, budget)) {
        error = "The clipboard was not pasted: " + budget.Refusal() + ".";
        return false;
    }
    auto& document = static_cast<ReportTextDocument&>(*document_);
    document.reading = &budget;
    QTextCursor end = EndOf(document);
    const int first = end.position();
    end.insertHtml(page);
    // The pictures it named are held from here on.
    RenamePictures(document, document, [this](int) { return QStringLiteral("kav-picture-%1.png").arg(++images_); });
    document.reading = nullptr;
    budget.NotePicturesLeftOut();
    if (budget.Refusal().empty())
        return true;
    // Past a bound once Qt read it (the pictures it names): taken back.
    QTextCursor built(&document);
    built.setPosition(first);
    built.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    built.removeSelectedText();
    error = "The clipboard was not pasted: " + budget.Refusal() + ".";
    return false;
}

bool TReportDocument::PasteImage(bool picture, std::string& error)
{
    error.clear();
    const QMimeData* data = ClipboardData();
    if (!data)
        return false;
    // A picture pasted is held to the pixels of every picture of the
    // program, however large the clipboard says it is, and decoded through
    // the one door of pictures from outside against the report's budget.
    const std::int64_t limit = kPicturePixelLimit;
    const auto refused = [&](const std::string& why) {
        error = "The clipboard was not pasted: " + why + ".";
        return false;
    };
    const auto tooMany = [&](std::int64_t width, std::int64_t height) {
        return refused("its picture's " + Grouped(width) + " x " + Grouped(height) + " pixels pass the " +
                       Grouped(limit) + " that a picture may take");
    };
    const auto bytesOf = [&](const char* type) {
        const QByteArray b = data->data(QString::fromLatin1(type));
        return std::vector<std::uint8_t>(b.begin(), b.end());
    };
    const auto decode = [&](const std::vector<std::uint8_t>& bytes, std::int64_t width, std::int64_t height,
                            QImage& image) {
        PictureDecoderSetup setup;
        setup.stop = EscapePoll();
        DecodedPicture decoded = DecodeOutsidePicture(bytes, width, height, pictures_->budget, setup);
        if (!decoded.Decoded())
            return decoded.pastBound ? refused("its picture's " + decoded.leftOut) : false;
        image = qt::TakeImage(std::move(decoded));
        return true;
    };
    QImage image;
    QSize shown;  // the size the report shows it at, where it is not the image's own
    if (picture && data->hasFormat(QStringLiteral("image/svg+xml"))) {
        const std::vector<std::uint8_t> svg = bytesOf("image/svg+xml");
        int width = 0, height = 0;
        PictureNaturalSize(svg, width, height);
        shown = width > 0 && height > 0 ? QSize(width, height) : QSize(400, 300);
        // The program's picture drawn at twice its size, for print; smaller
        // where that would pass the pixels a picture may take.
        const double area = static_cast<double>(shown.width()) * shown.height();
        const double scale = std::min(2.0, std::sqrt(static_cast<double>(limit) / area));
        const QSize pixels(std::max(1, static_cast<int>(shown.width() * scale)),
                           std::max(1, static_cast<int>(shown.height() * scale)));
        if (static_cast<std::int64_t>(pixels.width()) * pixels.height() > limit)
            return tooMany(pixels.width(), pixels.height());
        if (!decode(svg, pixels.width(), pixels.height(), image))
            return false;
        // Drawn on white, as on a page.
        QImage page(image.size(), QImage::Format_ARGB32_Premultiplied);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.drawImage(0, 0, image);
        painter.end();
        image = page;
        image.setDevicePixelRatio(static_cast<double>(pixels.width()) / shown.width());
    } else if (const char* type = data->hasFormat(QStringLiteral("image/png"))    ? "image/png"
                                  : data->hasFormat(QStringLiteral("image/jpeg")) ? "image/jpeg"
                                  : data->hasFormat(QStringLiteral("image/gif"))  ? "image/gif"
                                  : data->hasFormat(QStringLiteral("image/bmp"))  ? "image/bmp"
                                                                                  : nullptr) {
        const std::vector<std::uint8_t> bytes = bytesOf(type);
        int width = 0, height = 0;
        PictureNaturalSize(bytes, width, height);
        if (static_cast<std::int64_t>(width) * height > limit)
            return tooMany(width, height);
        if (!decode(bytes, 0, 0, image))
            return false;
    } else if (data->hasImage() &&
               (QGuiApplication::clipboard()->ownsClipboard() || data->metaObject() == &QMimeData::staticMetaObject)) {
        // A picture this program put there, held decoded already; another
        // program's would be decoded here by Qt, outside the door.
        image = qvariant_cast<QImage>(data->imageData());
        if (static_cast<std::int64_t>(image.width()) * image.height() > limit)
            return tooMany(image.width(), image.height());
    }
    if (image.isNull())
        return false;
    const QString name = QStringLiteral("kav-picture-%1.png").arg(++images_);
    document_->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(shown.isValid() ? shown.width() : image.width() / image.devicePixelRatio());
    format.setHeight(shown.isValid() ? shown.height() : image.height() / image.devicePixelRatio());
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
    case rpEnhanced: pasted = PasteImage(true, error); break;
    default: pasted = PasteImage(false, error); break;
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
    if (data && data->hasFormat(QStringLiteral("image/svg+xml")) && (PasteImage(true, error) || !error.empty()))
        return error.empty();
    if (data && (data->hasImage() || data->hasFormat(QStringLiteral("image/png"))) &&
        (PasteImage(false, error) || !error.empty()))
        return error.empty();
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

#include "shell/ui/report_document.h"

#include "platform/qt/qt_text.h"
#include "runtime/file_access.h"
#include "shell/command_line.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextEdit>
#include <QTextTable>
#include <QUrl>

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
    if (extension != ".HTM" && extension != ".HTML" && extension != ".TXT") {
        error = "The report " + path + " could not be opened: HTML and text documents can be opened.";
        return false;
    }
    // Only a regular file, and no more than a text file holds.
    std::string bytes;
    FileError fileError;
    if (!ReadRegularFile(path, kTextFileLimit, bytes, fileError)) {
        error = FileErrorText(path, fileError, false);
        return false;
    }
    std::string ignored;
    FileNew("Normal", ignored);
    const QString text = QString::fromUtf8(QByteArray::fromStdString(bytes));
    if (extension == ".TXT")
        document_->setPlainText(text);
    else
        document_->setHtml(text);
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
    const QByteArray format = extension == ".HTM" || extension == ".HTML" ? QByteArrayLiteral("HTML")
                              : extension == ".TXT"                       ? QByteArrayLiteral("plaintext")
                                                                          : QByteArrayLiteral("odf");
    // Made in memory, then written beside the target and renamed over it: a
    // failed save leaves the old file.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QTextDocumentWriter writer(&buffer, format);
    if (!writer.write(document_.get())) {
        error = "The report could not be made for " + path + ".";
        return false;
    }
    QSaveFile file(qt::ToQString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(buffer.data()) != buffer.data().size() || !file.commit()) {
        error = "The report could not be saved in " + path + ": " + qt::FromQString(file.errorString());
        return false;
    }
    return true;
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

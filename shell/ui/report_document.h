// The word processor of the WORD macro commands: a rich text document of the
// program (text, and the pictures, tables and equations the program copies
// to the clipboard), shown in a window of its own on WORD.SHOW and saved as
// ODF text (.odt and any other name), HTML (.htm, .html) or plain text (.txt).
#pragma once

#include "shell/report_writer.h"
#include "shell/ui/report_budget.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

class QTextDocument;
class QTextEdit;

namespace kav {

class TReportDocument : public ReportWriter {
public:
    TReportDocument();
    ~TReportDocument() override;

    bool FileNew(const std::string& templateName, std::string& error) override;
    bool FileOpen(const std::string& path, std::string& error) override;
    bool PasteSpecial(int type, std::string& error) override;
    bool Paste(std::string& error) override;
    bool Insert(const std::string& text, std::string& error) override;
    bool FileSaveAs(const std::string& path, std::string& error) override;
    void SetVisible(bool visible) override;
    bool Quit() override;

    QTextDocument* Document() const { return document_.get(); }
    // The pictures of the report: their budget, and what each gave.
    const ReportPictures& PicturesRead() const { return *pictures_; }

private:
    bool HasDocument(std::string& error) const;
    bool PasteText(const QString& text, std::string& error);
    bool PasteHtml(const QString& html, std::string& error);
    bool PasteImage(bool picture, std::string& error);
    std::unique_ptr<QTextDocument> document_;
    QPointer<QTextEdit> view_;
    int images_ = 0;
    // The pictures of the report being built: read with it, or pasted.
    std::unique_ptr<ReportPictures> pictures_ = std::make_unique<ReportPictures>();
};

// Installs the writer as the one the WORD commands make.
void InstallReportDocument();

} // namespace kav

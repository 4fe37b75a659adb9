// The Equations window's editor: plain text to the user, styled by the
// program (comment colours, the bold unmatched parenthesis, the red ">" marks
// of wrapped lines). It is also the Equations editor of the platform seam: the
// engine sees its text with CR LF line ends and single-byte characters, and
// every offset is mapped between that text and the editor's.
#pragma once

#include "platform/services.h"

#include <QPlainTextEdit>
#include <QTextCharFormat>

#include <vector>

namespace kav {

class TOwnerDrawMemo : public QPlainTextEdit, public platform::EquationEditor {
    Q_OBJECT
public:
    explicit TOwnerDrawMemo(QWidget* parent = nullptr);

    // The engine's view.
    std::string Text() override;
    void SetText(const std::string& text) override;
    int TextLength() override;
    int LineCount() override;
    std::string Line(int line) override;
    void SetLine(int line, const std::string& text) override;
    int SelStart() override;
    int SelLength() override;
    void SetSelection(int start, int length) override;
    void SetHideSelection(bool hide) override;
    void SetVisible(bool visible) override
    {
        FlushStyles();
        // Only the drawing stops while a compile works through the text:
        // showing the editor again would make the Equations window the
        // active one, in front of the window the user works in.
        setUpdatesEnabled(visible);
    }
    void SetFocus() override { setFocus(); }
    void Repaint() override;
    void UnlockUpdates() override
    {
        FlushStyles();
        setUpdatesEnabled(true);
    }
    void CenterSelection(int start, int end, int place) override;
    int LineFromChar(int position) override;
    int LineIndex(int line) override;
    void ClearCommentStyle(int from, int to) override;
    void SetCommentStyle(int from, int to, int kind) override;

    // Offsets between the engine's text and the editor's document.
    int ToDocument(int engineOffset) const;
    int ToEngine(int documentPosition) const;

    // Empties the editor: caret at 0, typing and default look from the preferences.
    void ClearWithDefaultFont();
    // Word wrap, margins and tab stops; the left margin is where the marks go.
    void ApplyLayout(bool wrap, int leftEdge, int rightIndent);
    int LeftEdge() const { return leftEdge_; }
    QWidget* MarginWidget() const { return margin_; }
    // Inserts and deletes at engine offsets, as one undo step each.
    void InsertAt(int engineOffset, const std::string& text);
    void DeleteAt(int engineOffset, int length);
    // Replaces the selection with the text (engine text).
    void ReplaceSelection(const std::string& text);
    // Undo of the user's edits (the Redo keys step forward in keyPressEvent). The
    // program's styling (comment looks, the bold parenthesis) is kept in the
    // document's history too: steps that change only the look are passed
    // over, and when no edit is left to take back (or to do again) the look
    // stays as it was.
    void UndoEdit();
    void RedoEdit();
    // The look of newly typed text: black, or blue when the preference asks.
    void SetTypingLook();

    // Set by the document reader while it fills the editor: no change
    // notifications, no painting.
    bool Loading = false;
    int LastHorzScrollMax = 0;
    int LastTextLength = 0;

    // Draws the ">" marks of wrapped continuation lines into the left margin.
    void PaintMargin(QPaintEvent* event);

    // Applies the comment styles of a restyle of the whole text (a compile
    // clears every style, then sets the comments' styles one by one): the
    // looks are applied at once, and only where they change the text's look,
    // so that compiling unchanged text adds nothing to the undo history. Run
    // before the text or the view is used again; public for tests.
    void FlushStyles();

signals:
    // The text changed (not its look): MemoChange of the window.
    void MemoChange();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Bold for the unmatched parenthesis of the caret's line.
    void MatchBrackets();
    // Steps back (or forward) through the history to the next change of the text.
    void StepToTextChange(bool back);
    // Runs a change of look only: no change notification.
    template <typename F>
    void Styling(F&& change);
    void OnSelectionChanged();
    // True when inserting n characters in place of the selection keeps the
    // text within the editor's limit; shows message 399 otherwise.
    bool RoomFor(int inserted);

    // Merges the look into the document positions [start, end) where the
    // text does not have it yet, as one undo step (none when nothing changes).
    void MergeLook(int start, int end, const QTextCharFormat& look);
    // The look of text without a comment style.
    static QTextCharFormat PlainLook();
    // The look of a comment of that kind.
    static QTextCharFormat CommentLook(int kind);

    struct PendingStyle {
        int start = 0, end = 0;  // document positions
        QTextCharFormat look;
    };
    bool restylePending_ = false;
    std::vector<PendingStyle> pendingStyles_;

    QWidget* margin_ = nullptr;
    bool styling_ = false;
    int leftEdge_ = 5;
    bool wrap_ = false;
};

// Text the editor can hold: characters outside the single-byte character set
// become "?", line separators become line breaks.
QString EditorSafeText(const QString& text);

} // namespace kav

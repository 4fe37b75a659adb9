#include "windows/ui/owner_draw_memo.h"

#include "documents/startup.h"
#include "platform/qt/qt_fonts.h"
#include "platform/qt/qt_text.h"
#include "runtime/error_state.h"
#include "settings/preferences.h"
#include "windows/equations_text.h"
#include "windows/ui/text_look.h"

#include <QAbstractTextDocumentLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

namespace kav {
namespace {

// Hands its paint event to the memo, because the drawing needs firstVisibleBlock, contentOffset
// and blockBoundingGeometry, which QPlainTextEdit keeps protected.
class MarginArea : public QWidget {
public:
    explicit MarginArea(TOwnerDrawMemo* memo) : QWidget(memo), memo_(memo) {}

protected:
    void paintEvent(QPaintEvent* event) override { memo_->PaintMargin(event); }

private:
    TOwnerDrawMemo* memo_;
};

QString FromEngine(const std::string& text)
{
    QString q = qt::ToQString(text);
    // Pairs must go first: if lone CRs were replaced before them, "a\r\nb" would become "a\n\nb",
    // one line too many.
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    q.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return q;
}

// Characters of the text in the engine's count: a line break is two.
int EngineLength(const QString& text)
{
    // Expects each break as a single LF, as EditorSafeText leaves it: "a\nb" has size 3 and one
    // break, so 4.
    return static_cast<int>(text.size() + text.count(QLatin1Char('\n')));
}

} // namespace

// Leaves one document position for each single-byte character and LF alone for a break. The offset
// mapping rests on this, since it corrects only for line breaks.
QString EditorSafeText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                continue;
            out += QLatin1Char('\n');
        } else if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            // A line separator left in would break the line inside one block, and block numbers
            // would no longer count the line breaks.
            out += QLatin1Char('\n');
        } else if (c.unicode() < 0x80) {
            out += c;
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += QLatin1Char('?');
            ++i;
        } else {
            // Kept when the single-byte character set has it.
            const std::string ansi = qt::FromQString(QString(c));
            out += ansi == "?" ? QChar(QLatin1Char('?')) : c;
        }
    }
    return out;
}

TOwnerDrawMemo::TOwnerDrawMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    margin_ = new MarginArea(this);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(false);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    setPalette(p);
    SetHideSelection(false);
    // Hiding the selection recolours only the text's highlight. The scroll
    // bars hold those colours as their own, so a compile's hide and show hand
    // them no new palette: a new one is a new key in the style's pixmap
    // cache, and each compile left two more scroll bar pictures there.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        QPalette own = bar->palette();
        // Writing a colour back over itself changes nothing on screen, but marks it as the bar's
        // own, so it stops following the memo's palette.
        own.setColor(QPalette::Inactive, QPalette::Highlight, own.color(QPalette::Inactive, QPalette::Highlight));
        own.setColor(QPalette::Inactive, QPalette::HighlightedText, own.color(QPalette::Inactive, QPalette::HighlightedText));
        bar->setPalette(own);
    }
    setFont(qt::ProgramFont(EditorFontName, EditorFontSize));
    SetTypingLook();
    // contentsChange also fires when only formats change, so styling_ is what tells a new look
    // from new text.
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int, int) {
        if (!styling_)
            emit MemoChange();
    });
    connect(this, &QPlainTextEdit::selectionChanged, this, &TOwnerDrawMemo::OnSelectionChanged);
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int) { margin_->update(); });
    ApplyLayout(false, 5, 2);
}

// Adds one for each line break before the position, which is the block number. With lines "ab" and
// "cd", the "c" is at document position 3 in block 1, so at engine offset 4. characterCount
// includes the final paragraph end, hence the - 1 for the last caret position.
int TOwnerDrawMemo::ToEngine(int position) const
{
    const QTextDocument* doc = document();
    position = std::clamp(position, 0, doc->characterCount() - 1);
    return position + doc->findBlock(position).blockNumber();
}

int TOwnerDrawMemo::ToDocument(int engineOffset) const
{
    const QTextDocument* doc = document();
    int low = 0;
    int high = doc->blockCount() - 1;
    engineOffset = std::max(engineOffset, 0);
    // The last line whose engine start is at or before the offset.
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (doc->findBlockByNumber(mid).position() + mid <= engineOffset)
            low = mid;
        else
            high = mid - 1;
    }
    const QTextBlock block = doc->findBlockByNumber(low);
    const int within = engineOffset - (block.position() + low);
    // An offset on the line feed of a line break is the end of its line.
    return block.position() + std::min(within, block.length() - 1);
}

std::string TOwnerDrawMemo::Text()
{
    QString all;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        if (b != document()->begin())
            all += QStringLiteral("\r\n");
        all += b.text();
    }
    return qt::FromQString(all);
}

void TOwnerDrawMemo::SetText(const std::string& text)
{
    // A new text: a restyle of the old one has nothing left to style.
    restylePending_ = false;
    pendingStyles_.clear();
    setPlainText(EditorSafeText(FromEngine(text)));
    QTextCursor c = textCursor();
    c.setPosition(0);
    setTextCursor(c);
}

// characterCount has each break once, plus the final paragraph end that is taken off; blockCount -
// 1 adds the second character of each break. Lines "ab" and "cd" give 6 - 1 + 2 - 1 = 6.
int TOwnerDrawMemo::TextLength()
{
    return document()->characterCount() - 1 + document()->blockCount() - 1;
}

int TOwnerDrawMemo::LineCount()
{
    return document()->blockCount();
}

std::string TOwnerDrawMemo::Line(int line)
{
    const QTextBlock b = document()->findBlockByNumber(line);
    return b.isValid() ? qt::FromQString(b.text()) : std::string();
}

void TOwnerDrawMemo::SetLine(int line, const std::string& text)
{
    FlushStyles();
    const QTextBlock b = document()->findBlockByNumber(line);
    if (!b.isValid())
        return;
    QTextCursor c(document());
    c.setPosition(b.position());
    // length() includes the paragraph end, so - 1 keeps the line break and replaces only the
    // line's own text.
    c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
    c.insertText(EditorSafeText(FromEngine(text)));
}

int TOwnerDrawMemo::SelStart()
{
    return ToEngine(textCursor().selectionStart());
}

int TOwnerDrawMemo::SelLength()
{
    const QTextCursor c = textCursor();
    return ToEngine(c.selectionEnd()) - ToEngine(c.selectionStart());
}

// Values outside the text are cut to it: of 10 characters, start 8 and length 5 select the last 2.
// The anchor is at the start and the caret at the end.
void TOwnerDrawMemo::SetSelection(int start, int length)
{
    FlushStyles();
    const int total = TextLength();
    start = std::clamp(start, 0, total);
    length = std::clamp(length, 0, total - start);
    QTextCursor c = textCursor();
    c.setPosition(ToDocument(start));
    c.setPosition(ToDocument(start + length), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

// Only the inactive colours change: a hidden selection is painted like ordinary text there, but
// still shows in the active ones. The cursor is untouched, so SelStart and SelLength answer the
// same.
void TOwnerDrawMemo::SetHideSelection(bool hide)
{
    FlushStyles();
    QPalette p = palette();
    if (hide) {
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Base));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Inactive, QPalette::Text));
    } else {
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    }
    setPalette(p);
}

void TOwnerDrawMemo::Repaint()
{
    FlushStyles();
    viewport()->update();
    margin_->update();
}

void TOwnerDrawMemo::CenterSelection(int start, int end, int place)
{
    if (place < 0)
        return;
    SetSelection(0, 0);
    verticalScrollBar()->setValue(0);
    const int line = LineFromChar(start);
    const int visible = viewport()->height() / std::max(1, fontMetrics().lineSpacing()) + 1;
    if (const int down = line - visible / 2; down > 0)
        verticalScrollBar()->setValue(down);
    SetSelection(start, end - start);
}

int TOwnerDrawMemo::LineFromChar(int position)
{
    return document()->findBlock(ToDocument(std::clamp(position, 0, TextLength()))).blockNumber();
}

int TOwnerDrawMemo::LineIndex(int line)
{
    if (line < 0 || line >= document()->blockCount())
        return -1;
    return document()->findBlockByNumber(line).position() + line;
}

// Puts back the earlier value rather than false, so a nested call does not switch notifications on
// while the outer one still runs.
template <typename F>
void TOwnerDrawMemo::Styling(F&& change)
{
    const bool was = styling_;
    styling_ = true;
    change();
    styling_ = was;
}

QTextCharFormat TOwnerDrawMemo::PlainLook()
{
    QTextCharFormat look;
    look.setForeground(Qt::black);
    ApplyFontStyle(look, 0);
    return look;
}

QTextCharFormat TOwnerDrawMemo::CommentLook(int kind)
{
    QTextCharFormat look;
    look.setForeground(ColorIndexToQColor(Preferences.CommentColor(kind)));
    ApplyFontStyle(look, Preferences.CommentStyle(kind));
    return look;
}

namespace {

// Whether the text's format has every property that the look sets.
bool HasLook(const QTextCharFormat& have, const QTextCharFormat& look)
{
    const QMap<int, QVariant> wanted = look.properties();
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        if (have.property(it.key()) != it.value())
            return false;
    return true;
}

} // namespace

// Ranges are gathered first and changed afterwards, because merging a format can split or join the
// fragments being walked. Touching ranges become one: [0, 3) and [3, 7) give [0, 7). Line breaks
// belong to no fragment, so a range ends with its line.
void TOwnerDrawMemo::MergeLook(int start, int end, const QTextCharFormat& look)
{
    std::vector<std::pair<int, int>> changes;
    for (QTextBlock b = document()->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int from = std::max(start, f.position());
            const int to = std::min(end, f.position() + f.length());
            if (from >= to || HasLook(f.charFormat(), look))
                continue;
            if (!changes.empty() && changes.back().second == from)
                changes.back().second = to;
            else
                changes.emplace_back(from, to);
        }
    }
    if (changes.empty())
        return;
    QTextCursor c(document());
    c.beginEditBlock();
    for (const auto& [from, to] : changes) {
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        c.mergeCharFormat(look);
    }
    c.endEditBlock();
}

// Cuts the text at each start and end of a queued style and works out the finished look of every
// piece, so MergeLook can leave alone what already looks right. For 20 characters with styles [5,
// 10) and [8, 15) the cuts are 0, 5, 8, 10, 15 and 20; [8, 10) gets both, the later one winning
// where they set the same property.
void TOwnerDrawMemo::FlushStyles()
{
    if (!restylePending_)
        return;
    restylePending_ = false;
    const std::vector<PendingStyle> sets = std::move(pendingStyles_);
    pendingStyles_.clear();
    const int total = document()->characterCount() - 1;
    std::vector<int> cuts = {0, total};
    for (const PendingStyle& s : sets) {
        cuts.push_back(std::clamp(s.start, 0, total));
        cuts.push_back(std::clamp(s.end, 0, total));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    Styling([&] {
        // One step of the history for the whole restyle.
        QTextCursor group(document());
        group.beginEditBlock();
        // An empty text leaves the single cut 0 and nothing to style; with no styles queued, the
        // one piece [0, total) becomes plain.
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            const int a = cuts[i], b = cuts[i + 1];
            // The plain look, with the comment styles over it in the order they were set.
            QTextCharFormat look = PlainLook();
            for (const PendingStyle& s : sets)
                if (s.start <= a && b <= s.end)
                    look.merge(s.look);
            MergeLook(a, b, look);
        }
        group.endEditBlock();
    });
}

// Styles the half-open engine range [from - 1, to + 1): from 5 and to 9 cover offsets 4 to 9. A
// negative to means the whole text, and also collapses the user's selection to its start.
void TOwnerDrawMemo::SetCommentStyle(int from, int to, int kind)
{
    if (EditorLocked)
        return;
    const int total = TextLength();
    int start = 0;
    int end = total;
    if (to >= 0) {
        start = std::clamp(from - 1, 0, total);
        end = std::clamp(to + 1, start, total);
    }
    if (restylePending_) {
        pendingStyles_.push_back({ToDocument(start), ToDocument(end), CommentLook(kind)});
    } else {
        Styling([&] { MergeLook(ToDocument(start), ToDocument(end), CommentLook(kind)); });
    }
    if (to < 0) {
        QTextCursor caret = textCursor();
        caret.setPosition(caret.selectionStart());
        setTextCursor(caret);
    }
}

void TOwnerDrawMemo::ClearCommentStyle(int from, int to)
{
    if (EditorLocked)
        return;
    if (to < 0) {
        // The whole text: the styles that follow are gathered and applied at once.
        restylePending_ = true;
        pendingStyles_.clear();
        // Covers the case where nothing asks for the looks before control returns to the event
        // loop. Timers left over from repeated calls find restylePending_ false and do nothing.
        QTimer::singleShot(0, this, [this] { FlushStyles(); });
        return;
    }
    // A queued restyle has to land first; flushed later, it would paint over the part cleared
    // here.
    FlushStyles();
    const int total = TextLength();
    const int start = std::clamp(from, 0, total);
    const int end = std::clamp(to + 1, start, total);
    Styling([&] { MergeLook(ToDocument(start), ToDocument(end), PlainLook()); });
}

void TOwnerDrawMemo::SetTypingLook()
{
    QTextCharFormat look;
    look.setFont(qt::ProgramFont(EditorFontName, EditorFontSize));
    look.setForeground(Preferences.BlueTypingMode() != 0 ? QColor(Qt::blue) : QColor(Qt::black));
    setCurrentCharFormat(look);
}

void TOwnerDrawMemo::ClearWithDefaultFont()
{
    restylePending_ = false;
    pendingStyles_.clear();
    // Muted because the caret and font are not set yet; the change is reported once, at the end.
    Styling([&] { clear(); });
    QTextCharFormat plain;
    plain.setForeground(Qt::black);
    document()->setDefaultFont(qt::ProgramFont(EditorFontName, EditorFontSize));
    QTextCursor c = textCursor();
    c.setPosition(0);
    setTextCursor(c);
    // Comes after setTextCursor, which would otherwise replace the typing look with the format at
    // the new caret.
    SetTypingLook();
    emit MemoChange();
}

// The viewport's left margin and the strip get the same leftEdge, so the strip fills the room kept
// free beside the text.
void TOwnerDrawMemo::ApplyLayout(bool wrap, int leftEdge, int rightIndent)
{
    wrap_ = wrap;
    leftEdge_ = leftEdge;
    setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setViewportMargins(leftEdge, 0, rightIndent, 0);
    setTabStopDistance(20);
    const QRect r = contentsRect();
    margin_->setGeometry(r.left(), r.top(), leftEdge, r.height());
    Repaint();
}

void TOwnerDrawMemo::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    margin_->setGeometry(r.left(), r.top(), leftEdge_, r.height());
}

void TOwnerDrawMemo::PaintMargin(QPaintEvent*)
{
    QPainter painter(margin_);
    painter.fillRect(margin_->rect(), Qt::white);
    if (!wrap_ || !Preferences.LineBreakIndicator() || Loading || EditorLocked)
        return;
    painter.setFont(font());
    painter.setPen(Qt::red);
    const int ascent = QFontMetrics(font()).ascent();
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingGeometry(block).translated(offset);
        if (box.top() > viewport()->height())
            break;
        const QTextLayout* layout = block.layout();
        if (!layout)
            continue;
        for (int i = 1; i < layout->lineCount(); ++i) {
            const qreal y = box.top() + layout->lineAt(i).y();
            painter.drawText(QPointF(2, y + ascent), QStringLiteral(">"));
        }
    }
}

void TOwnerDrawMemo::paintEvent(QPaintEvent* event)
{
    if (Loading || EditorLocked)
        return;
    QPlainTextEdit::paintEvent(event);
}

// The selection is taken off because it will be replaced: 100 characters with 10 selected and 5
// inserted count as 95. Reaching the limit exactly is allowed.
bool TOwnerDrawMemo::RoomFor(int inserted)
{
    if (TextLength() - SelLength() + inserted <= kEquationsTextLimit)
        return true;
    SetMessageParam(1, std::to_string(kEquationsTextLimit));
    ShowMessageBox(LoadMessageText(399), 1, false);
    return false;
}

void TOwnerDrawMemo::keyPressEvent(QKeyEvent* event)
{
    FlushStyles();
    if (!isReadOnly() && (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))) {
        StepToTextChange(event->matches(QKeySequence::Undo));
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !isReadOnly() && !(event->modifiers() & Qt::ControlModifier)) {
        // Shift+Enter too starts a new line (no line separator inside a line).
        if (!RoomFor(2))
            return;
        QTextCursor c = textCursor();
        c.beginEditBlock();
        c.removeSelectedText();
        c.insertBlock();
        c.endEditBlock();
        setTextCursor(c);
        ensureCursorVisible();
        return;
    }
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed[0].isPrint() && !(event->modifiers() & Qt::ControlModifier);
    if (printable && !isReadOnly()) {
        const QString safe = EditorSafeText(typed);
        if (!RoomFor(EngineLength(safe)))
            return;
        if (safe != typed) {
            insertPlainText(safe);
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
    if (typed == QStringLiteral("(") || typed == QStringLiteral(")") || event->key() == Qt::Key_Backspace)
        MatchBrackets();
}

void TOwnerDrawMemo::inputMethodEvent(QInputMethodEvent* event)
{
    FlushStyles();
    if (!event->commitString().isEmpty()) {
        const QString safe = EditorSafeText(event->commitString());
        if (!RoomFor(EngineLength(safe))) {
            // The event still goes on to the base class with nothing to commit, so the composition
            // on screen is brought up to date.
            event->setCommitString(QString());
        } else {
            event->setCommitString(safe);
        }
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void TOwnerDrawMemo::insertFromMimeData(const QMimeData* source)
{
    FlushStyles();
    if (!source || !source->hasText() || isReadOnly())
        return;
    const QString safe = EditorSafeText(source->text());
    if (!RoomFor(EngineLength(safe)))
        return;
    insertPlainText(safe);
}

// Sets style 0 on the first 255 characters of the line, then makes the one at the returned index
// bold; a negative index means none. The index serves as a document offset because the text has
// one byte for each character.
void TOwnerDrawMemo::MatchBrackets()
{
    FlushStyles();
    const QTextCursor caret = textCursor();
    const QTextBlock block = caret.block();
    const QString text = block.text().left(255);
    const int unmatched = FindUnmatchedParenthesis(qt::FromQString(text));
    Styling([&] {
        QTextCursor c(document());
        // Joins the edit the key has just made, so one undo takes back both the character and the
        // bold mark.
        c.joinPreviousEditBlock();
        c.setPosition(block.position());
        c.setPosition(block.position() + static_cast<int>(text.size()), QTextCursor::KeepAnchor);
        QTextCharFormat plain;
        ApplyFontStyle(plain, 0);
        c.mergeCharFormat(plain);
        if (unmatched >= 0) {
            c.setPosition(block.position() + unmatched);
            c.setPosition(block.position() + unmatched + 1, QTextCursor::KeepAnchor);
            QTextCharFormat bold;
            bold.setFontWeight(QFont::Bold);
            c.mergeCharFormat(bold);
        }
        c.endEditBlock();
    });
    // The caret may stand beside the bold parenthesis; without this the next typed letter would
    // take over its weight.
    QTextCharFormat typing = currentCharFormat();
    ApplyFontStyle(typing, 0);
    setCurrentCharFormat(typing);
}

void TOwnerDrawMemo::UndoEdit()
{
    StepToTextChange(true);
}

void TOwnerDrawMemo::RedoEdit()
{
    StepToTextChange(false);
}

// Steps until the whole text differs from before, since the history does not say whether a step
// changed text or look. With a typed "x" followed by a styling step, one undo goes back two steps.
// If the history runs out first, the same number of steps is taken the other way.
void TOwnerDrawMemo::StepToTextChange(bool back)
{
    FlushStyles();
    QTextDocument* doc = document();
    const QString before = doc->toPlainText();
    bool changed = false;
    // A step of looks is no change of the text: the change is told once, at the end.
    Styling([&] {
        int steps = 0;
        while (back ? doc->isUndoAvailable() : doc->isRedoAvailable()) {
            if (back)
                undo();
            else
                redo();
            ++steps;
            if (doc->toPlainText() != before) {
                changed = true;
                return;
            }
        }
        // Only looks were left to step over: they are put back.
        for (; steps > 0; --steps) {
            if (back)
                redo();
            else
                undo();
        }
    });
    if (changed)
        emit MemoChange();
}

// Collapses a selection of nothing but one line break to a caret before it. setTextCursor brings
// this handler in again, but then there is no selection and it ends.
void TOwnerDrawMemo::OnSelectionChanged()
{
    QTextCursor c = textCursor();
    if (c.hasSelection() && c.selectionEnd() - c.selectionStart() == 1 &&
        document()->characterAt(c.selectionStart()) == QChar::ParagraphSeparator) {
        c.setPosition(c.selectionStart());
        setTextCursor(c);
    }
}

void TOwnerDrawMemo::InsertAt(int engineOffset, const std::string& text)
{
    FlushStyles();
    QTextCursor c(document());
    c.setPosition(ToDocument(engineOffset));
    c.insertText(EditorSafeText(FromEngine(text)));
}

// Both ends are mapped, so half a line break deletes nothing: with "ab" and "cd", offset 2 and
// length 2 remove positions 2 to 3 and join the lines, but length 1 maps both ends to 2.
void TOwnerDrawMemo::DeleteAt(int engineOffset, int length)
{
    FlushStyles();
    QTextCursor c(document());
    c.setPosition(ToDocument(engineOffset));
    c.setPosition(ToDocument(engineOffset + length), QTextCursor::KeepAnchor);
    c.removeSelectedText();
}

void TOwnerDrawMemo::ReplaceSelection(const std::string& text)
{
    FlushStyles();
    QTextCursor c = textCursor();
    c.insertText(EditorSafeText(FromEngine(text)));
    setTextCursor(c);
}

} // namespace kav

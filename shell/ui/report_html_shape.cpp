#include "shell/ui/report_html_shape.h"

#include "shell/ui/report_html_filter.h"
#include "shell/ui/report_html_scan.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace kav {

namespace {

// The kinds of element whose place in the page, or whose product, Qt
// decides by kind. Other is every other element Qt knows; Unknown every
// element it does not know, and text.
enum class Kind : std::uint8_t {
    Unknown, Other, Body, P, Li, Dl, Dt, Dd, Table, Tr, Td, Th, Thead, Tbody, Tfoot, Caption, Head,
    Img, Br, Hr, Meta, Style
};
enum class Display : std::uint8_t { Inline, Block, Table, None };

struct KnownElement {
    const char* name;
    Kind kind;
    Display display;
};

// The elements Qt's importer knows, with the way each is shown.
constexpr KnownElement kElements[] = {
    {"a", Kind::Other, Display::Inline},          {"address", Kind::Other, Display::Inline},
    {"b", Kind::Other, Display::Inline},          {"big", Kind::Other, Display::Inline},
    {"blockquote", Kind::Other, Display::Block},  {"body", Kind::Body, Display::Block},
    {"br", Kind::Br, Display::Inline},            {"caption", Kind::Caption, Display::Block},
    {"center", Kind::Other, Display::Block},      {"cite", Kind::Other, Display::Inline},
    {"code", Kind::Other, Display::Inline},       {"dd", Kind::Dd, Display::Block},
    {"dfn", Kind::Other, Display::Inline},        {"div", Kind::Other, Display::Block},
    {"dl", Kind::Dl, Display::Block},             {"dt", Kind::Dt, Display::Block},
    {"em", Kind::Other, Display::Inline},         {"font", Kind::Other, Display::Inline},
    {"h1", Kind::Other, Display::Block},          {"h2", Kind::Other, Display::Block},
    {"h3", Kind::Other, Display::Block},          {"h4", Kind::Other, Display::Block},
    {"h5", Kind::Other, Display::Block},          {"h6", Kind::Other, Display::Block},
    {"head", Kind::Head, Display::None},          {"hr", Kind::Hr, Display::Block},
    {"html", Kind::Other, Display::Inline},       {"i", Kind::Other, Display::Inline},
    {"img", Kind::Img, Display::Inline},          {"kbd", Kind::Other, Display::Inline},
    {"li", Kind::Li, Display::Block},             {"link", Kind::Other, Display::None},
    {"meta", Kind::Meta, Display::None},          {"nobr", Kind::Other, Display::Inline},
    {"ol", Kind::Other, Display::Block},          {"p", Kind::P, Display::Block},
    {"pre", Kind::Other, Display::Block},         {"qt", Kind::Body, Display::Block},
    {"s", Kind::Other, Display::Inline},          {"samp", Kind::Other, Display::Inline},
    {"script", Kind::Other, Display::None},       {"small", Kind::Other, Display::Inline},
    {"span", Kind::Other, Display::Inline},       {"strong", Kind::Other, Display::Inline},
    {"style", Kind::Style, Display::None},        {"sub", Kind::Other, Display::Inline},
    {"sup", Kind::Other, Display::Inline},        {"table", Kind::Table, Display::Table},
    {"tbody", Kind::Tbody, Display::Table},       {"td", Kind::Td, Display::Block},
    {"tfoot", Kind::Tfoot, Display::Table},       {"th", Kind::Th, Display::Block},
    {"thead", Kind::Thead, Display::Table},       {"title", Kind::Other, Display::None},
    {"tr", Kind::Tr, Display::Table},             {"tt", Kind::Other, Display::Inline},
    {"u", Kind::Other, Display::Inline},          {"ul", Kind::Other, Display::Block},
    {"var", Kind::Other, Display::Inline},
};

const KnownElement* FindElement(const QString& name)
{
    for (const KnownElement& e : kElements)
        if (name == QLatin1String(e.name))
            return &e;
    return nullptr;
}

// Elements that hold nothing: what follows them lies beside them.
bool HoldsNothing(Kind kind)
{
    return kind == Kind::Img || kind == Kind::Hr || kind == Kind::Br || kind == Kind::Meta;
}

// Whether Qt lets an element of one kind lie directly in one of another;
// one that may not goes out until it may.
bool AllowedIn(Kind child, Kind parent)
{
    switch (child) {
    case Kind::Dd:
    case Kind::Dt: return parent == Kind::Dl;
    case Kind::Tr: return parent == Kind::Table || parent == Kind::Thead || parent == Kind::Tbody || parent == Kind::Tfoot;
    case Kind::Th:
    case Kind::Td: return parent == Kind::Tr;
    case Kind::Thead:
    case Kind::Tbody:
    case Kind::Tfoot:
    case Kind::Caption: return parent == Kind::Table;
    case Kind::Body: return parent != Kind::Head;
    default: return true;
    }
}

// Qt's greatest column span of a cell.
constexpr std::int64_t kColumnSpanLimit = 20480;

// An element of the page as Qt's parser holds it (text is held by the
// element it follows, or by a nameless node of its own).
struct Node {
    std::int32_t parent = 0;
    std::int32_t name = 0;  // the interned tag name; 0 for none
    std::int32_t grid = -1; // a table's grid; a row's: its table's grid
    std::int32_t depth = 0; // the elements it lies in
    std::int32_t tables = 0;// the tables it lies in, itself counted
    Kind kind = Kind::Unknown;
    Display display = Display::Inline;
    bool hasText = false;
    bool oneBlank = false;  // its text is one blank alone
};

// The cells Qt makes of one table: as many rows as it has, each as wide as
// its widest row, where a cell that spans rows takes its columns in the
// rows below it too.
struct Grid {
    struct Span {
        std::int64_t row = 0, rows = 0, columns = 0;
    };
    std::int32_t table = 0;  // the table's node
    std::int64_t rows = 0, widest = 0, inRow = 0;
    std::vector<Span> spans; // by column: the cell that takes it last
};

class HtmlCounter : private HtmlScan {
public:
    HtmlCounter(QStringView html, ReportBudget& budget) : HtmlScan(html), budget_(budget)
    {
        nodes_.emplace_back();  // the root
        names_.insert(QString(), 0);
    }

    bool Count()
    {
        while (pos_ < len_ && Going()) {
            if (txt_[pos_] == u'<') {
                ++pos_;
                ParseTag();
                continue;
            }
            // Text up to the next tag, held by the last node. A character
            // reference stands for no more characters than it is written
            // with, and no "<" is taken into one.
            qsizetype end = txt_.indexOf(u'<', pos_);
            if (end < 0)
                end = len_;
            AppendText(txt_.mid(pos_, end - pos_));
            pos_ = end;
        }
        while (Going() && !open_.empty())
            CloseGrid();
        return Going();
    }

private:
    bool Going() const { return budget_.Refusal().empty(); }
    int Last() const { return static_cast<int>(nodes_.size()) - 1; }

    void AppendText(QStringView text)
    {
        if (text.isEmpty())
            return;
        Node& last = nodes_.back();
        last.oneBlank = !last.hasText && text.size() == 1 && text[0].isSpace();
        last.hasText = true;
        paragraphLength_ += text.size();
        std::int64_t lines = 0;
        // Qt matches each selector of a rule on its own: the selectors of
        // the rules are what its matching costs.
        int depth = 0;
        for (const QChar c : text) {
            if (c == u'\n' || c == QChar::ParagraphSeparator) {
                ++lines;
            } else if (c == u'{') {
                lastSelectors_ += depth == 0;
                ++depth;
            } else if (c == u'}') {
                depth = std::max(0, depth - 1);
            } else if (c == u',' && depth == 0) {
                ++lastSelectors_;
            }
        }
        budget_.Take(ReportPart::Character, text.size());
        // In text that keeps its line ends each one is a paragraph.
        budget_.Take(ReportPart::Paragraph, lines);
    }

    int Intern(const QString& name)
    {
        const auto it = names_.constFind(name);
        if (it != names_.constEnd())
            return it.value();
        const int id = static_cast<int>(names_.size());
        names_.insert(name, id);
        return id;
    }

    // Whether Qt takes the last node again for the next element or text:
    // a nameless one without text, or one that holds a blank alone after an
    // element shown as a block (the blank shows nothing).
    bool TakenAgain() const
    {
        const Node& last = nodes_.back();
        if (nodes_.size() == 1 || last.name != 0)
            return false;
        if (!last.hasText)
            return true;
        if (!last.oneBlank)
            return false;
        int sibling = Last() - 1;
        while (sibling && nodes_[static_cast<std::size_t>(sibling)].parent != last.parent &&
               nodes_[static_cast<std::size_t>(sibling)].display == Display::Inline)
            sibling = nodes_[static_cast<std::size_t>(sibling)].parent;
        return nodes_[static_cast<std::size_t>(sibling)].display != Display::Inline;
    }

    // A new node for the next element or text, in parent. Where Qt keeps a
    // blank that this reading does not (after a comment, after the start of
    // text that keeps its line ends), one node more is counted, never one
    // less.
    void NewNode(int parent)
    {
        if (TakenAgain()) {
            Node& last = nodes_.back();
            last.kind = Kind::Unknown;
            last.grid = -1;
            last.hasText = false;
            last.oneBlank = false;
        } else {
            nodes_.emplace_back();
            budget_.Take(ReportPart::PageElement);
        }
        nodes_.back().parent = parent;
        lastSelectors_ = 0;
    }

    // What a node takes from the element it lies in.
    void Settle(int i)
    {
        Node& n = nodes_[static_cast<std::size_t>(i)];
        const Node& parent = nodes_[static_cast<std::size_t>(n.parent)];
        if (parent.display == Display::None)
            n.display = Display::None;
        n.depth = parent.depth + 1;
        n.tables = parent.tables + (n.kind == Kind::Table ? 1 : 0);
        if (n.kind == Kind::Br) {
            n.hasText = true;
            ++paragraphLength_;
            budget_.Take(ReportPart::Character);
        }
    }

    // A table or row that Qt puts in itself around a cell or row outside a
    // table, before the element that needs it.
    int InsertBefore(int at, int parent, Kind kind, const QString& name)
    {
        Node n;
        n.parent = parent;
        n.kind = kind;
        n.name = Intern(name);
        const Node& p = nodes_[static_cast<std::size_t>(parent)];
        n.depth = p.depth + 1;
        n.tables = p.tables + (kind == Kind::Table ? 1 : 0);
        nodes_.insert(nodes_.begin() + at, n);
        budget_.Take(ReportPart::PageElement);
        Made(at);
        return at;
    }

    // Where Qt puts the last node, which an element just opened.
    void Place()
    {
        int self = Last();
        int p = nodes_.back().parent;
        const Kind kind = nodes_.back().kind;
        if (kind == Kind::Td) {
            int n = p;
            while (n && nodes_[static_cast<std::size_t>(n)].kind != Kind::Tr)
                n = nodes_[static_cast<std::size_t>(n)].parent;
            if (!n) {
                const int table = InsertBefore(self, p, Kind::Table, QStringLiteral("table"));
                p = InsertBefore(table + 1, table, Kind::Tr, QStringLiteral("tr"));
                self += 2;
            }
        }
        if (kind == Kind::Tr) {
            int n = p;
            while (n && nodes_[static_cast<std::size_t>(n)].kind != Kind::Table)
                n = nodes_[static_cast<std::size_t>(n)].parent;
            if (!n) {
                p = InsertBefore(self, p, Kind::Table, QStringLiteral("table"));
                ++self;
            }
        }
        if (kind == Kind::P) {
            // A paragraph ends the inline elements of the paragraph it is in.
            int n = p;
            while (n && nodes_[static_cast<std::size_t>(n)].display != Display::Block)
                n = nodes_[static_cast<std::size_t>(n)].parent;
            if (n && nodes_[static_cast<std::size_t>(n)].kind == Kind::P)
                p = n;
        }
        if ((kind == Kind::P || kind == Kind::Li) && nodes_[static_cast<std::size_t>(p)].kind == kind)
            p = nodes_[static_cast<std::size_t>(p)].parent;
        while ((p && !AllowedIn(kind, nodes_[static_cast<std::size_t>(p)].kind)) ||
               HoldsNothing(nodes_[static_cast<std::size_t>(p)].kind))
            p = nodes_[static_cast<std::size_t>(p)].parent;
        nodes_[static_cast<std::size_t>(self)].parent = p;
    }

    // What an element Qt made counts, and the table grid it starts or adds
    // to; i is its node, settled in its place.
    void Made(int i, std::int64_t columnSpan = 1, std::int64_t rowSpan = 1)
    {
        Node& n = nodes_[static_cast<std::size_t>(i)];
        if (n.depth > kReportNestingLimit) {
            budget_.Refuse("its elements nest deeper than " + std::to_string(kReportNestingLimit));
            return;
        }
        if (n.tables > kReportTableNestingLimit) {
            budget_.Refuse("its tables nest deeper than " + std::to_string(kReportTableNestingLimit));
            return;
        }
        // Qt matches the style rules read so far against the element and
        // every element it lies in.
        budget_.Take(ReportPart::StyleWork, static_cast<std::int64_t>(n.depth) * (rules_ + 1));
        if (n.display == Display::Block && n.kind != Kind::Td && n.kind != Kind::Th)
            budget_.Take(ReportPart::Paragraph);
        if (n.display == Display::Block || n.display == Display::Table)
            paragraphLength_ = 0;
        if (n.kind == Kind::Img) {
            // Qt reads the paragraph up to a picture again to place it.
            budget_.Take(ReportPart::Frame);
            budget_.Take(ReportPart::PictureWork, ++paragraphLength_);
        }
        const Node& parent = nodes_[static_cast<std::size_t>(n.parent)];
        if (n.kind == Kind::Table) {
            budget_.Take(ReportPart::Table);
            n.grid = static_cast<std::int32_t>(grids_.size());
            grids_.emplace_back();
            grids_.back().table = i;
        } else if (n.kind == Kind::Tr) {
            // The rows of a table: in it, or in its head, body or foot.
            int table = -1;
            if (parent.kind == Kind::Table)
                table = n.parent;
            else if ((parent.kind == Kind::Thead || parent.kind == Kind::Tbody || parent.kind == Kind::Tfoot) &&
                     nodes_[static_cast<std::size_t>(parent.parent)].kind == Kind::Table)
                table = parent.parent;
            if (table > 0) {
                n.grid = nodes_[static_cast<std::size_t>(table)].grid;
                StartRow(n.grid);
            }
        } else if ((n.kind == Kind::Td || n.kind == Kind::Th) && parent.kind == Kind::Tr && parent.grid >= 0) {
            AddCell(parent.grid, columnSpan, rowSpan);
        }
    }

    // Whether node a lies in node b (or is b).
    bool Within(int a, int b) const
    {
        const int depth = nodes_[static_cast<std::size_t>(b)].depth;
        while (a && nodes_[static_cast<std::size_t>(a)].depth > depth)
            a = nodes_[static_cast<std::size_t>(a)].parent;
        return a == b;
    }

    void StartRow(int g)
    {
        // A table that gets a row is the one being read: the tables opened
        // after it and not around it are whole.
        while (!open_.empty() && open_.back() != g &&
               !Within(grids_[static_cast<std::size_t>(g)].table, grids_[static_cast<std::size_t>(open_.back())].table))
            CloseGrid();
        if (!Going())
            return;
        if (open_.empty() || open_.back() != g)
            open_.push_back(g);
        Grid& grid = grids_[static_cast<std::size_t>(g)];
        grid.widest = std::max(grid.widest, grid.inRow);
        grid.inRow = 0;
        ++grid.rows;
    }

    void AddCell(int g, std::int64_t columnSpan, std::int64_t rowSpan)
    {
        Grid& grid = grids_[static_cast<std::size_t>(g)];
        const std::int64_t row = grid.rows - 1;
        // The columns that cells of the rows above still take.
        while (grid.inRow < static_cast<std::int64_t>(grid.spans.size())) {
            const Grid::Span& s = grid.spans[static_cast<std::size_t>(grid.inRow)];
            if (s.row + s.rows > row && s.columns > 0)
                grid.inRow += s.columns;
            else
                break;
        }
        const std::int64_t first = grid.inRow;
        grid.inRow += columnSpan;
        if (const std::string why = TableCellsRefusal(grid.rows, grid.inRow); !why.empty()) {
            budget_.Refuse(why);
            return;
        }
        if (static_cast<std::int64_t>(grid.spans.size()) < grid.inRow)
            grid.spans.resize(static_cast<std::size_t>(grid.inRow));
        for (std::int64_t c = first; c < grid.inRow; ++c)
            grid.spans[static_cast<std::size_t>(c)] = {row, rowSpan, columnSpan};
    }

    // The last open table is whole: Qt makes its rows times its widest row.
    void CloseGrid()
    {
        Grid& grid = grids_[static_cast<std::size_t>(open_.back())];
        open_.pop_back();
        grid.widest = std::max(grid.widest, grid.inRow);
        // Qt's writer of ODF text goes over the columns of a table it
        // built once for each of them.
        if (std::string why = TableCellsRefusal(grid.rows, grid.widest); !why.empty())
            budget_.Refuse(std::move(why));
        else if (std::string wide = TableColumnsRefusal(grid.widest); !wide.empty())
            budget_.Refuse(std::move(wide));
        else if (budget_.Take(ReportPart::Cell, grid.rows * grid.widest))
            budget_.Take(ReportPart::ColumnWork, grid.widest * grid.widest);
        grid.spans = {};
    }

    // A character reference after "&", as Qt reads it in a tag's words:
    // numbers give their character; names stand for one of their own.
    QString ParseEntity()
    {
        const qsizetype recover = pos_;
        qsizetype length = 0;
        bool ended = false;
        while (pos_ < len_) {
            const QChar c = txt_[pos_++];
            if (c.isSpace() || pos_ - recover > 9) {
                pos_ = recover;
                return QStringLiteral("&");
            }
            if (c == u';') {
                ended = true;
                break;
            }
            ++length;
        }
        (void)ended;
        if (length > 0) {
            QStringView entity = txt_.mid(recover, length);
            if (entity.size() > 1 && entity[0] == u'#') {
                if (const std::optional<QString> c = NumericReference(entity))
                    return *c;
            } else if (std::all_of(entity.begin(), entity.end(), [](QChar c) { return c.isLetterOrNumber(); })) {
                // A named reference: a character that no tag name holds
                // otherwise, the same for the same name.
                return QChar(0xE000) + entity.toString() + QChar(0xE001);
            }
        }
        pos_ = recover;
        return QStringLiteral("&");
    }

    // The attributes of a tag; of a cell, its column and row spans.
    void ParseAttributes(Kind kind, std::int64_t& columnSpan, std::int64_t& rowSpan)
    {
        const auto entity = [this] { return ParseEntity(); };
        while (pos_ < len_) {
            const QString key = AttributeName(entity);
            if (key.isEmpty())
                break;
            QString value = QStringLiteral("1");
            AttributeValue(entity, value);
            if (value.isEmpty() || (kind != Kind::Td && kind != Kind::Th))
                continue;
            bool ok = false;
            const int n = value.toInt(&ok);
            if (ok && key == QLatin1String("colspan"))
                columnSpan = std::clamp<std::int64_t>(n, 1, kColumnSpanLimit);
            else if (ok && key == QLatin1String("rowspan"))
                rowSpan = std::max(1, n);
        }
    }

    // After "<": a comment or declaration, an end tag, or an element.
    void ParseTag()
    {
        EatSpace();
        if (SkipMarkup())
            return;
        if (HasPrefix(u'/')) {
            // Qt reads a style sheet's rules at every end tag that follows
            // its text, again each time.
            if (nodes_.back().kind == Kind::Style)
                rules_ += lastSelectors_;
            ParseEndTag();
            return;
        }
        int p = Last();
        while (p && nodes_[static_cast<std::size_t>(p)].name == 0)
            p = nodes_[static_cast<std::size_t>(p)].parent;
        NewNode(p);
        const QString name = Word([this] { return ParseEntity(); }).toLower();
        {
            Node& node = nodes_.back();
            node.name = Intern(name);
            if (const KnownElement* known = FindElement(name)) {
                node.kind = known->kind;
                node.display = known->display;
            } else {
                node.kind = Kind::Unknown;
            }
        }
        // Each element that gives its text a format of its own is a span of
        // the report (a fragment of Qt's, a style when it is saved).
        if (GivesAFormat(name))
            budget_.Take(ReportPart::Span);
        const Kind kind = nodes_.back().kind;
        std::int64_t columnSpan = 1, rowSpan = 1;
        if (pos_ < len_ && txt_[pos_].isSpace())
            ParseAttributes(kind, columnSpan, rowSpan);
        Place();
        if (!Going())
            return;
        const int self = Last();
        Settle(self);
        Made(self, columnSpan, rowSpan);
        const bool closed = StartTagEnd();
        if (HoldsNothing(kind) || closed) {
            NewNode(nodes_[static_cast<std::size_t>(self)].parent);
            Settle(Last());
        }
    }

    // After "</": the end tag closes the element it names that the last
    // node lies in, and everything open in it; one that names none is
    // passed over.
    void ParseEndTag()
    {
        const QString tag = EndTagName([this] { return ParseEntity(); });
        const auto known = names_.constFind(tag);
        if (known == names_.constEnd())
            return;
        const int name = known.value();
        int p = Last();
        if (p > 0 && nodes_[static_cast<std::size_t>(p - 1)].name == name &&
            HoldsNothing(nodes_[static_cast<std::size_t>(p - 1)].kind))
            --p;
        while (p && nodes_[static_cast<std::size_t>(p)].name != name)
            p = nodes_[static_cast<std::size_t>(p)].parent;
        if (!p)
            return;
        NewNode(nodes_[static_cast<std::size_t>(p)].parent);
        Settle(Last());
    }

    ReportBudget& budget_;
    std::vector<Node> nodes_;
    QHash<QString, int> names_;
    std::vector<Grid> grids_;
    std::vector<int> open_;  // grids of the tables being read, outermost first
    std::int64_t rules_ = 0;        // selectors of the style rules read so far
    std::int64_t lastSelectors_ = 0;// selectors of the rules in the text of the last node
    // The length of the paragraph being read so far (from its start, or
    // further back where Qt starts a paragraph of its own).
    std::int64_t paragraphLength_ = 0;
};

} // namespace

bool CountHtmlReport(QStringView html, ReportBudget& budget)
{
    HtmlCounter counter(html, budget);
    return counter.Count();
}

} // namespace kav

#include "shell/ui/report_html_filter.h"

#include "shell/ui/report_html_scan.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace kav {

namespace {

// The longest value of an attribute other than a picture's or a link's
// address, and of a style declaration: no report needs more.
constexpr qsizetype kValueLength = 256;

// The longest style attribute: the longest a word processor writes is some
// hundreds of characters.
constexpr qsizetype kStyleLength = 65536;

// Attributes that Qt's importer shows; every other is left out.
constexpr std::array kAttributes = {
    "align", "background", "bgcolor", "border", "cellpadding", "cellspacing", "class", "color", "colspan", "content", "dir",
    "face",  "height",     "href",    "name",   "rowspan",     "size",        "src",   "start", "style",   "type",
    "valign", "value",     "width",
};

// The style properties that format a report's text, tables and pictures.
constexpr std::array kProperties = {
    "background",        "background-color",   "border",           "border-bottom",      "border-bottom-color",
    "border-bottom-style", "border-bottom-width", "border-collapse", "border-color",       "border-left",
    "border-left-color", "border-left-style",  "border-left-width", "border-right",       "border-right-color",
    "border-right-style", "border-right-width", "border-style",     "border-top",         "border-top-color",
    "border-top-style",  "border-top-width",   "border-width",     "color",              "content",
    "float",
    "font",              "font-family",        "font-size",        "font-style",         "font-variant",
    "font-weight",       "height",             "letter-spacing",   "line-height",        "list-style",
    "list-style-type",   "margin",             "margin-bottom",    "margin-left",        "margin-right",
    "margin-top",        "padding",            "padding-bottom",   "padding-left",       "padding-right",
    "padding-top",       "page-break-after",   "page-break-before", "text-align",        "text-decoration",
    "text-indent",       "text-transform",     "vertical-align",   "white-space",        "width",
    "word-spacing",      "font-kerning",      "-qt-block-indent",   "-qt-line-height-type", "-qt-list-indent",  "-qt-list-number-prefix",
    "-qt-list-number-suffix", "-qt-paragraph-type", "-qt-user-state",
};

template <std::size_t N>
QSet<QString> SetOf(const std::array<const char*, N>& list)
{
    QSet<QString> set;
    for (const char* s : list)
        set.insert(QLatin1String(s));
    return set;
}

bool KnownAttribute(const QString& name)
{
    static const QSet<QString> set = SetOf(kAttributes);
    return set.contains(name);
}

bool KnownProperty(const QString& name)
{
    static const QSet<QString> set = SetOf(kProperties);
    return set.contains(name);
}

// Text as an attribute's value between double quotes.
QString Escaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'"')
            out += QLatin1String("&quot;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

// A tag name as Qt would hold it, written so that it reads back as the same
// name: letters, digits and "-_:." as they are, anything else spelt out.
QString SafeName(const QString& name)
{
    const bool plain = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u':' ||
               c == u'.';
    });
    if (plain)
        return name;
    QString out = QStringLiteral("x-");
    for (const QChar c : name)
        out += QString::number(c.unicode(), 16) + QLatin1Char('-');
    return out;
}

class HtmlFilter : private HtmlScan {
public:
    HtmlFilter(QStringView html, ReportBudget& budget, QString& out) : HtmlScan(html), budget_(budget), out_(out)
    {
    }

    bool Filter()
    {
        out_.clear();
        out_.reserve(len_);
        while (pos_ < len_ && Going()) {
            if (txt_[pos_] == u'<') {
                ++pos_;
                Tag();
                continue;
            }
            qsizetype end = txt_.indexOf(u'<', pos_);
            if (end < 0)
                end = len_;
            const QStringView text = txt_.mid(pos_, end - pos_);
            pos_ = end;
            if (inStyle_) {
                StyleSheet(text);
            } else {
                // Text reaches Qt as it stands; the counter counts it.
                out_ += text;
            }
        }
        return Going();
    }

private:
    bool Going() const { return budget_.Refusal().empty(); }
    bool Take(ReportPart part, std::int64_t n = 1) { return budget_.Take(part, n); }

    // A character reference after "&" in a tag's word: numbers and the
    // references of HTML's own marks give their character; another name is
    // kept as written.
    QString Entity()
    {
        const qsizetype start = pos_;
        qsizetype at = pos_;
        while (at < len_ && at - start <= 9 && txt_[at] != u';' && !txt_[at].isSpace())
            ++at;
        if (at >= len_ || txt_[at] != u';' || at == start)
            return QStringLiteral("&");
        QStringView entity = txt_.mid(start, at - start);
        pos_ = at + 1;
        if (const std::optional<QString> c = NumericReference(entity))
            return *c;
        static const std::pair<const char*, char16_t> marks[] = {
            {"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}, {"nbsp", 0xA0}};
        for (const auto& [name, c] : marks)
            if (entity == QLatin1String(name))
                return QString(QChar(c));
        return QLatin1Char('&') + entity.toString() + QLatin1Char(';');
    }

    // After "<": a comment or declaration (left out), an end tag, or an element.
    void Tag()
    {
        EatSpace();
        if (SkipMarkup())
            return;
        if (HasPrefix(u'/')) {
            const QString name = EndTagName([this] { return Entity(); });
            if (name == QLatin1String("style"))
                inStyle_ = false;
            out_ += QLatin1String("</") + SafeName(name) + QLatin1Char('>');
            return;
        }
        const QString name = Word([this] { return Entity(); }).toLower();
        out_ += QLatin1Char('<') + SafeName(name);
        if (pos_ < len_ && txt_[pos_].isSpace())
            Attributes();
        const bool closed = StartTagEnd();
        out_ += closed ? QLatin1String(" />") : QLatin1String(">");
        if (name == QLatin1String("style") && !closed)
            inStyle_ = true;
    }

    void Attributes()
    {
        const auto entity = [this] { return Entity(); };
        while (pos_ < len_ && Going()) {
            const QString key = AttributeName(entity);
            if (key.isEmpty())
                break;
            if (!Take(ReportPart::Attribute))
                return;
            QString value;
            const bool given = AttributeValue(entity, value);
            if (!KnownAttribute(key))
                continue;
            if (key == QLatin1String("style")) {
                if (value.size() > kStyleLength) {
                    budget_.Refuse("a style of it is longer than the " + Grouped(kStyleLength) +
                                   " characters that the style of an element of a report may take");
                    return;
                }
                value = Declarations(value);
            } else if (key == QLatin1String("rowspan") || key == QLatin1String("colspan")) {
                // No cell spans more than a table of a report holds: Qt's
                // table makes a place for every row a cell spans.
                bool ok = false;
                const qlonglong n = value.trimmed().toLongLong(&ok);
                if (ok)
                    value = QString::number(std::clamp<qlonglong>(n, 1, kReportTableCellLimit));
            } else if (key != QLatin1String("src") && key != QLatin1String("href") &&
                       key != QLatin1String("background") && value.size() > kValueLength) {
                continue;
            }
            out_ += QLatin1Char(' ') + key;
            if (given)
                out_ += QLatin1String("=\"") + Escaped(value) + QLatin1Char('"');
        }
    }

    // The pieces of text between separators that lie outside quotes and
    // brackets.
    static std::vector<QStringView> Split(QStringView text, QChar separator)
    {
        std::vector<QStringView> parts;
        QChar quote;
        int brackets = 0;
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'(') {
                ++brackets;
            } else if (c == u')') {
                brackets = std::max(0, brackets - 1);
            } else if (c == separator && brackets == 0) {
                parts.push_back(text.mid(start, i - start));
                start = i + 1;
            }
        }
        parts.push_back(text.mid(start));
        return parts;
    }

    // A style's declarations: each counted, those of a report's properties
    // kept (the last of each, as it is the one that holds), a font list
    // cut to its first families.
    QString Declarations(QStringView text)
    {
        std::vector<std::pair<QString, QString>> kept;
        for (const QStringView d : Split(text, u';')) {
            if (d.trimmed().isEmpty())
                continue;
            if (!Take(ReportPart::Declaration))
                return {};
            const qsizetype colon = d.indexOf(u':');
            if (colon < 0)
                continue;
            const QString property = d.left(colon).trimmed().toString().toLower();
            QStringView value = d.mid(colon + 1).trimmed();
            if (!KnownProperty(property))
                continue;
            QString v;
            if (property == QLatin1String("font-family") || property == QLatin1String("font")) {
                const std::vector<QStringView> families = Split(value, u',');
                if (!Take(ReportPart::FontFamily, static_cast<std::int64_t>(families.size())))
                    return {};
                const std::size_t n = std::min<std::size_t>(families.size(), kReportFontFamilies);
                for (std::size_t k = 0; k < n; ++k) {
                    if (k)
                        v += QLatin1Char(',');
                    v += families[k].trimmed();
                }
            } else {
                v = value.toString();
            }
            if (v.size() > kValueLength)
                continue;
            const auto same = std::find_if(kept.begin(), kept.end(), [&](const auto& p) { return p.first == property; });
            if (same != kept.end())
                kept.erase(same);
            kept.emplace_back(property, v);
        }
        QString out;
        for (const auto& [property, value] : kept)
            out += property + QLatin1Char(':') + value + QLatin1Char(';');
        return out;
    }

    // The text of a style sheet: its rules each counted with their
    // selectors and declarations, at-rules and comments left out. A rule
    // goes out with as many selectors as it names, so that what Qt matches
    // is what was counted. Every rule counts, also those left out, and the
    // sheet is read in one pass: the next comment and the next block found
    // are kept until the reading passes them.
    void StyleSheet(QStringView text)
    {
        qsizetype at = 0;
        qsizetype comment = text.indexOf(u"/*"), open = text.indexOf(u'{');
        while (at < text.size() && Going()) {
            if (comment >= 0 && comment < at)
                comment = text.indexOf(u"/*", at);
            if (open >= 0 && open < at)
                open = text.indexOf(u'{', at);
            if (comment >= 0 && (open < 0 || comment < open)) {
                const qsizetype end = text.indexOf(u"*/", comment + 2);
                at = end < 0 ? text.size() : end + 2;
                continue;
            }
            if (open < 0)
                break;
            const QStringView head = text.mid(at, open - at).trimmed();
            // The block's end, with the blocks it holds.
            qsizetype close = open + 1;
            int depth = 1;
            while (close < text.size() && depth > 0) {
                if (text[close] == u'{')
                    ++depth;
                else if (text[close] == u'}')
                    --depth;
                ++close;
            }
            const QStringView body = text.mid(open + 1, std::max<qsizetype>(0, close - open - 2));
            at = close;
            if (!Take(ReportPart::Style))
                return;
            if (head.startsWith(u'@') || body.contains(u'{'))
                continue;
            QString selectors;
            for (const QStringView s : Split(head, u',')) {
                if (!Take(ReportPart::Selector))
                    return;
                const QStringView selector = s.trimmed();
                if (selector.isEmpty() || selector.size() > kValueLength || selector.contains(u'<'))
                    continue;
                if (!selectors.isEmpty())
                    selectors += QLatin1String(", ");
                selectors += selector;
            }
            const QString declarations = Declarations(body);
            if (!Going())
                return;
            if (selectors.isEmpty() || declarations.isEmpty())
                continue;
            out_ += selectors + QLatin1String(" { ") + declarations + QLatin1String(" }\n");
        }
    }

    ReportBudget& budget_;
    QString& out_;
    bool inStyle_ = false;
};

} // namespace

bool GivesAFormat(QStringView name)
{
    static constexpr std::array spans = {"a",    "b",     "big",    "cite", "code", "dfn", "em",
                                         "font", "i",     "kbd",    "nobr", "s",    "samp", "small",
                                         "span", "strong", "sub",   "sup",  "tt",   "u",   "var"};
    static const QSet<QString> set = SetOf(spans);
    return name.size() <= 6 && set.contains(name.toString());
}

bool FilterHtmlReport(QStringView html, ReportBudget& budget, QString& page)
{
    HtmlFilter filter(html, budget, page);
    return filter.Filter();
}

} // namespace kav

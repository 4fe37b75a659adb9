#include "shell/ui/report_html_filter.h"

#include <QSet>

#include <algorithm>
#include <array>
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

class HtmlFilter {
public:
    HtmlFilter(QStringView html, ReportBudget& budget, QString& out)
        : txt_(html), len_(html.size()), budget_(budget), out_(out)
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
    bool HasPrefix(char16_t c, qsizetype ahead = 0) const { return pos_ + ahead < len_ && txt_[pos_ + ahead] == c; }
    void EatSpace()
    {
        while (pos_ < len_ && txt_[pos_].isSpace() && txt_[pos_] != QChar::ParagraphSeparator)
            ++pos_;
    }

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
        if (entity.size() > 1 && entity[0] == u'#') {
            entity = entity.mid(1);
            int base = 10;
            if (entity[0].toLower() == u'x') {
                entity = entity.mid(1);
                base = 16;
            }
            bool ok = false;
            const uint code = entity.toUInt(&ok, base);
            if (ok) {
                const char32_t c = code <= 0x10FFFF ? code : 0xFFFD;
                return QString::fromUcs4(&c, 1);
            }
        }
        static const std::pair<const char*, char16_t> marks[] = {
            {"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}, {"nbsp", 0xA0}};
        for (const auto& [name, c] : marks)
            if (entity == QLatin1String(name))
                return QString(QChar(c));
        return QLatin1Char('&') + entity.toString() + QLatin1Char(';');
    }

    // One word of a tag, as Qt's parser reads it: quoted, or up to a blank,
    // "=", "<", ">" or "/>".
    QString Word()
    {
        QString word;
        // Most words hold no character reference: taken whole.
        if (!HasPrefix(u'"') && !HasPrefix(u'\'')) {
            qsizetype end = pos_;
            while (end < len_) {
                const QChar c = txt_[end];
                if (c == u'>' || (c == u'/' && end + 1 < len_ && txt_[end + 1] == u'>') || c == u'<' || c == u'=' ||
                    c.isSpace() || c == u'&')
                    break;
                ++end;
            }
            if (end >= len_ || txt_[end] != u'&') {
                word = txt_.mid(pos_, end - pos_).toString();
                pos_ = end;
                return word;
            }
        } else if (HasPrefix(u'"')) {
            const qsizetype close = txt_.indexOf(u'"', pos_ + 1);
            if (close >= 0 && !txt_.mid(pos_ + 1, close - pos_ - 1).contains(u'&')) {
                word = txt_.mid(pos_ + 1, close - pos_ - 1).toString();
                pos_ = close + 1;
                return word;
            }
        }
        if (HasPrefix(u'"')) {
            ++pos_;
            while (pos_ < len_) {
                const QChar c = txt_[pos_++];
                if (c == u'"')
                    break;
                if (c == u'&')
                    word += Entity();
                else
                    word += c;
            }
        } else if (HasPrefix(u'\'')) {
            ++pos_;
            while (pos_ < len_) {
                const QChar c = txt_[pos_++];
                if (c == u'\'' && txt_[pos_ - 2] != u'\\')
                    break;
                word += c;
            }
        } else {
            while (pos_ < len_) {
                const QChar c = txt_[pos_++];
                if (c == u'>' || (c == u'/' && HasPrefix(u'>')) || c == u'<' || c == u'=' || c.isSpace()) {
                    --pos_;
                    break;
                }
                if (c == u'&')
                    word += Entity();
                else
                    word += c;
            }
        }
        return word;
    }

    // After "<": a comment or declaration (left out), an end tag, or an element.
    void Tag()
    {
        EatSpace();
        if (HasPrefix(u'!')) {
            ++pos_;
            if (HasPrefix(u'-') && HasPrefix(u'-', 1)) {
                pos_ += 2;
                const qsizetype end = txt_.indexOf(u"-->", pos_);
                pos_ = end >= 0 ? end + 3 : len_;
            } else {
                while (pos_ < len_ && txt_[pos_++] != u'>') {
                }
            }
            return;
        }
        if (HasPrefix(u'/')) {
            ++pos_;
            const QString name = Word().toLower().trimmed();
            while (pos_ < len_ && txt_[pos_++] != u'>') {
            }
            if (name == QLatin1String("style"))
                inStyle_ = false;
            out_ += QLatin1String("</") + SafeName(name) + QLatin1Char('>');
            return;
        }
        const QString name = Word().toLower();
        out_ += QLatin1Char('<') + SafeName(name);
        if (pos_ < len_ && txt_[pos_].isSpace())
            Attributes();
        bool closed = false;
        while (pos_ < len_ && txt_[pos_] != u'>') {
            if (txt_[pos_] == u'/')
                closed = true;
            ++pos_;
        }
        ++pos_;
        out_ += closed ? QLatin1String(" />") : QLatin1String(">");
        if (name == QLatin1String("style") && !closed)
            inStyle_ = true;
    }

    void Attributes()
    {
        while (pos_ < len_ && Going()) {
            EatSpace();
            if (HasPrefix(u'>') || HasPrefix(u'/'))
                break;
            const QString key = Word().toLower();
            if (key.isEmpty())
                break;
            if (!Take(ReportPart::Attribute))
                return;
            QString value;
            bool given = false;
            EatSpace();
            if (HasPrefix(u'=')) {
                ++pos_;
                EatSpace();
                value = Word();
                given = true;
            }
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
    // is what was counted.
    void StyleSheet(QStringView text)
    {
        qsizetype at = 0;
        while (at < text.size() && Going()) {
            const qsizetype comment = text.indexOf(u"/*", at);
            const qsizetype open = text.indexOf(u'{', at);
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
            if (head.startsWith(u'@') || body.contains(u'{'))
                continue;
            if (!Take(ReportPart::Style))
                return;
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

    QStringView txt_;
    qsizetype pos_ = 0;
    qsizetype len_ = 0;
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

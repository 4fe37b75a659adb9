// The pieces of an HTML tag read as Qt's parser reads them, shared by the
// readers of a report's page: the filter that writes the page Qt is given
// and the counter that counts what Qt makes of it. Each reader brings its
// own reading of a character reference (what it stands for differs), so
// both split a tag into the same words.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace kav {

// A numeric character reference ("#" then decimal digits, or "#x" then
// hexadecimal ones): its character, one past Unicode's range read as the
// replacement character; nothing when it is not one. A reference that
// starts with "#" is left without its "#" and "x", as the filter writes
// what it cannot read.
inline std::optional<QString> NumericReference(QStringView& entity)
{
    if (entity.size() <= 1 || entity[0] != u'#')
        return std::nullopt;
    entity = entity.mid(1);
    int base = 10;
    if (entity[0].toLower() == u'x') {
        entity = entity.mid(1);
        base = 16;
    }
    bool ok = false;
    const uint code = entity.toUInt(&ok, base);
    if (!ok)
        return std::nullopt;
    const char32_t c = code <= 0x10FFFF ? code : 0xFFFD;
    return QString::fromUcs4(&c, 1);
}

class HtmlScan {
protected:
    explicit HtmlScan(QStringView html) : txt_(html), len_(html.size()) {}

    bool HasPrefix(char16_t c, qsizetype ahead = 0) const { return pos_ + ahead < len_ && txt_[pos_ + ahead] == c; }

    void EatSpace()
    {
        while (pos_ < len_ && txt_[pos_].isSpace() && txt_[pos_] != QChar::ParagraphSeparator)
            ++pos_;
    }

    // After "<" and its blanks: a comment or declaration is passed over.
    bool SkipMarkup()
    {
        if (!HasPrefix(u'!'))
            return false;
        ++pos_;
        if (HasPrefix(u'-') && HasPrefix(u'-', 1)) {
            pos_ += 2;
            const qsizetype end = txt_.indexOf(u"-->", pos_);
            pos_ = end >= 0 ? end + 3 : len_;
        } else {
            while (pos_ < len_ && txt_[pos_++] != u'>') {
            }
        }
        return true;
    }

    // One word of a tag (its name, an attribute's name or value), as Qt's
    // parser reads it: quoted, or up to a blank, "=", "<", ">" or "/>".
    // entity() reads a character reference after its "&".
    template <typename Entity>
    QString Word(Entity&& entity)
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
                    word += entity();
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
                    word += entity();
                else
                    word += c;
            }
        }
        return word;
    }

    // After "</": the name the end tag gives; the tag is passed over.
    template <typename Entity>
    QString EndTagName(Entity&& entity)
    {
        ++pos_;
        const QString name = Word(entity).toLower().trimmed();
        while (pos_ < len_ && txt_[pos_++] != u'>') {
        }
        return name;
    }

    // The next attribute's name, lowered; empty where the attributes end.
    template <typename Entity>
    QString AttributeName(Entity&& entity)
    {
        EatSpace();
        if (HasPrefix(u'>') || HasPrefix(u'/'))
            return {};
        return Word(entity).toLower();
    }

    // After an attribute's name: its value, where "=" gives one.
    template <typename Entity>
    bool AttributeValue(Entity&& entity, QString& value)
    {
        EatSpace();
        if (!HasPrefix(u'='))
            return false;
        ++pos_;
        EatSpace();
        value = Word(entity);
        return true;
    }

    // The rest of a start tag, up to and past its ">": whether a "/" in it
    // closes the element.
    bool StartTagEnd()
    {
        bool closed = false;
        while (pos_ < len_ && txt_[pos_] != u'>') {
            if (txt_[pos_] == u'/')
                closed = true;
            ++pos_;
        }
        ++pos_;
        return closed;
    }

    QStringView txt_;
    qsizetype pos_ = 0;
    qsizetype len_ = 0;
};

} // namespace kav

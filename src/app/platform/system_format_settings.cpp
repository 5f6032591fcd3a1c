#include "app/platform/system_format_settings.h"

#include <string_view>
#include <vector>

#include "app/platform/qt_text.h"
#include "app/trim.h"

namespace nmw {

namespace {

char firstByteOr(const QString& text, char fallback)
{
    const std::string utf8 = fromQString(text);
    // A multi-byte separator (a narrow no-break space, say) cannot stand in a single byte.
    return utf8.size() == 1 ? utf8[0] : fallback;
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A Qt pattern cut into its parts: a field ("dd", "MMMM", "AP") or a run of literal text with Qt's
// quoting already removed.
struct TPatternPart
{
    bool isField = false;
    QString text;
};

std::vector<TPatternPart> splitQtPattern(const QString& pattern)
{
    static const QString kFieldLetters = QStringLiteral("dMyhHmszaAt");
    std::vector<TPatternPart> parts;
    auto addLiteral = [&](QChar c) {
        if (parts.empty() || parts.back().isField)
            parts.push_back({false, {}});
        parts.back().text += c;
    };
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            // '' is a quote character; otherwise the text up to the next lone quote is literal.
            if (i + 1 < n && pattern[i + 1] == u'\'') {
                addLiteral(c);
                i += 2;
                continue;
            }
            ++i;
            while (i < n) {
                if (pattern[i] == u'\'') {
                    if (i + 1 < n && pattern[i + 1] == u'\'') {
                        addLiteral(u'\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                addLiteral(pattern[i]);
                ++i;
            }
            continue;
        }
        if (kFieldLetters.contains(c)) {
            qsizetype end = i + 1;
            if (c == u'a' || c == u'A') {
                // "AP", "ap", "A" and "a" are all one marker.
                if (end < n && (pattern[end] == u'p' || pattern[end] == u'P'))
                    ++end;
            } else {
                while (end < n && pattern[end] == c)
                    ++end;
            }
            parts.push_back({true, pattern.mid(i, end - i)});
            i = end;
            continue;
        }
        addLiteral(c);
        ++i;
    }
    return parts;
}

std::string fieldInProgramLetters(const QString& field)
{
    const char16_t letter = field[0].unicode();
    const qsizetype count = field.size();
    switch (letter) {
    case u'd':
        return count == 1 ? "d" : count == 2 ? "dd" : count == 3 ? "ddd" : "dddd";
    case u'M':
        return count == 1 ? "m" : count == 2 ? "mm" : count == 3 ? "mmm" : "mmmm";
    case u'y':
        return count <= 2 ? "yy" : "yyyy";
    case u'h':
    case u'H':
        return count == 1 ? "h" : "hh";
    case u'm':
        return count == 1 ? "n" : "nn";
    case u's':
        return count == 1 ? "s" : "ss";
    case u'z':
        return count <= 2 ? "z" : "zzz";
    case u'a':
    case u'A':
        return "ampm";
    default:
        // The time zone: the program's date-times carry none.
        return {};
    }
}

std::string literalInProgramLetters(const QString& text)
{
    const std::string utf8 = fromQString(text);
    bool needsQuotes = false;
    for (const QChar c : text)
        needsQuotes = needsQuotes || isAsciiLetter(c.unicode()) || c == u'"' || c == u'\'';
    if (!needsQuotes)
        return utf8;
    if (!text.contains(u'"'))
        return "\"" + utf8 + "\"";
    if (!text.contains(u'\''))
        return "'" + utf8 + "'";
    return utf8;
}

// The literal text between the first two fields of a pattern, when it is a plain separator.
std::string separatorOf(const QString& pattern, const std::string& fallback)
{
    const std::vector<TPatternPart> parts = splitQtPattern(pattern);
    for (std::size_t i = 0; i + 2 < parts.size(); ++i) {
        if (!parts[i].isField)
            continue;
        if (parts[i + 1].isField || !parts[i + 2].isField)
            return fallback;
        const QString& text = parts[i + 1].text;
        for (const QChar c : text)
            if (c.isLetterOrNumber())
                return fallback;
        const std::string separator(trimSpaces(fromQString(text)));
        // "d MMM yyyy" is separated by the blank itself.
        return separator.empty() ? fromQString(text) : separator;
    }
    return fallback;
}

} // namespace

std::string fromQtDateTimeFormat(const QString& qtFormat)
{
    std::string result;
    for (const TPatternPart& part : splitQtPattern(qtFormat))
        result +=
            part.isField ? fieldInProgramLetters(part.text) : literalInProgramLetters(part.text);
    // Dropping the time zone leaves the blank that stood before it.
    return std::string(trimSpaces(result));
}

TFormatSettings formatSettingsFromLocale(const QLocale& locale)
{
    TFormatSettings fs = TFormatSettings::invariant();
    if (locale.language() == QLocale::C)
        return fs;
    fs.decimalSeparator = firstByteOr(locale.decimalPoint(), '.');
    fs.thousandSeparator = firstByteOr(locale.groupSeparator(), ',');
    fs.shortDateFormat = fromQtDateTimeFormat(locale.dateFormat(QLocale::ShortFormat));
    fs.longDateFormat = fromQtDateTimeFormat(locale.dateFormat(QLocale::LongFormat));
    fs.shortTimeFormat = fromQtDateTimeFormat(locale.timeFormat(QLocale::ShortFormat));
    fs.longTimeFormat = fromQtDateTimeFormat(locale.timeFormat(QLocale::LongFormat));
    fs.dateSeparator = separatorOf(locale.dateFormat(QLocale::ShortFormat), fs.dateSeparator);
    fs.timeSeparator = separatorOf(locale.timeFormat(QLocale::ShortFormat), fs.timeSeparator);
    fs.timeAmString = fromQString(locale.amText());
    fs.timePmString = fromQString(locale.pmText());
    for (int m = 1; m <= 12; ++m) {
        fs.shortMonthNames[m - 1] = fromQString(locale.monthName(m, QLocale::ShortFormat));
        fs.longMonthNames[m - 1] = fromQString(locale.monthName(m, QLocale::LongFormat));
    }
    for (int d = 0; d < 7; ++d) {
        // Qt numbers the days Monday = 1 .. Sunday = 7; the record starts on Sunday.
        const int qtDay = d == 0 ? 7 : d;
        fs.shortDayNames[d] = fromQString(locale.dayName(qtDay, QLocale::ShortFormat));
        fs.longDayNames[d] = fromQString(locale.dayName(qtDay, QLocale::LongFormat));
    }
    return fs;
}

void loadSystemFormatSettings()
{
    FormatSettings() = formatSettingsFromLocale(QLocale::system());
}

} // namespace nmw

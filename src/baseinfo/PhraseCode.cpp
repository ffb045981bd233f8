/*
 * Builds the second input code from a phrase table read once from a compiled-in resource. Lines
 * "phrase\tcode" fill phrases and record, for each first character, the length of its longest
 * phrase; lines "@surname\tcode" fill surnames. GetPhraseIMCode takes the longest phrase at each
 * position through phraseAt and sends runs of characters outside any phrase to GetIMCode.
 * IMCode2Value keeps the result only when it differs from the first code.
 */
#include "InputCode.h"
#include <QFile>
#include <QHash>

static void initPhraseTableResource()
{
    Q_INIT_RESOURCE(imcode);
}

namespace {

struct PhraseTable
{
    QHash<QString, QString> phrases;
    QHash<QString, QString> surnames;
    QHash<char16_t, int> longest;   // the longest phrase starting with a character
};

PhraseTable loadPhraseTable()
{
    initPhraseTableResource();
    PhraseTable t;
    QFile file(QStringLiteral(":/baseinfo/imphrase.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("input code phrase table missing");
        return t;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // Comment lines are skipped, as are lines with fewer than two characters before the tab
        // and lines with nothing after it; for "@" lines this means a surname of at least one
        // character.
        if (line.startsWith(QLatin1Char('#')) || tab < 2 || tab + 1 == line.size())
            continue;
        const QString code = line.mid(tab + 1);
        if (line.startsWith(QLatin1Char('@'))) {
            t.surnames.insert(line.mid(1, tab - 1), code);
        } else {
            t.phrases.insert(line.left(tab), code);
            int &longest = t.longest[line.at(0).unicode()];
            // The tab position equals the phrase length in UTF-16 units, e.g. a three-character
            // phrase gives 3.
            longest = qMax<int>(longest, int(tab));
        }
    }
    return t;
}

const PhraseTable &phraseTable()
{
    static const PhraseTable table = loadPhraseTable();
    return table;
}

// The length of the longest phrase at position i, 0 for none.
qsizetype phraseAt(const PhraseTable &t, const QString &text, qsizetype i, QString *code)
{
    const auto it = t.longest.constFind(text.at(i).unicode());
    if (it == t.longest.cend())
        return 0;
    // Lengths are tried from the longest down to 2, so the longest match wins and a single
    // character never counts as a phrase.
    for (qsizetype len = qMin<qsizetype>(*it, text.size() - i); len >= 2; --len) {
        const auto found = t.phrases.constFind(text.mid(i, len));
        if (found != t.phrases.cend()) {
            *code = *found;
            return len;
        }
    }
    return 0;
}

bool isPersonName(const QString &text)
{
    if (text.size() < 2 || text.size() > 4)
        return false;
    for (const QChar c : text)
        if (c.unicode() < 0x4E00 || c.unicode() > 0x9FFF)
            return false;
    return true;
}

} // namespace

QString GetPhraseIMCode(const QString &text)
{
    const PhraseTable &t = phraseTable();
    const qsizetype n = text.size();
    QString out;
    QString code;
    qsizetype i = 0;
    // The surname reading is tried only for a 2-4 character CJK name that starts with no phrase. A
    // two-character surname is tried before a one-character one, and len < n keeps at least one
    // character after the surname, e.g. a three-character name whose first character is a listed
    // surname continues reading at position 1.
    if (isPersonName(text) && !phraseAt(t, text, 0, &code)) {
        for (qsizetype len = 2; len >= 1 && i == 0; --len) {
            const auto found = t.surnames.constFind(text.left(len));
            if (found != t.surnames.cend() && len < n) {
                out = *found;
                i = len;
            }
        }
    }
    qsizetype plainFrom = i;   // start of the characters read one by one
    while (i < n) {
        const qsizetype len = phraseAt(t, text, i, &code);
        // A character that starts no phrase joins the run that is read character by character.
        if (!len) {
            ++i;
            continue;
        }
        if (i > plainFrom)
            out += GetIMCode(text.mid(plainFrom, i - plainFrom));
        out += code;
        i += len;
        plainFrom = i;
    }
    if (n > plainFrom)
        out += GetIMCode(text.mid(plainFrom));
    // Limits the code to 255 characters, like the first code.
    out.truncate(255);
    return out;
}

QVariant IMCode2Value(const QString &text, const QString &imcode)
{
    const QString code = GetPhraseIMCode(text);
    if (code.isEmpty() || code == imcode)
        return QVariant();
    return code;
}

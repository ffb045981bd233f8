/*
 * Turns names into input codes. GetIMCode walks GBK bytes: it copies ASCII letters and digits in
 * upper case and maps each double-byte character to a syllable from a table read from a
 * compiled-in resource. Three GBK rows get special handling: numerals, full-width ASCII and Greek
 * letters. ToGbk converts Unicode to GBK through iconv with a per-thread converter and buffer, and
 * the QString overload chains the two with flags 2 and a 255-character limit. The table is loaded
 * once on first use and only read afterwards. When the resource is missing or has the wrong size,
 * every lookup gives 0, so Chinese characters give "?".
 */
#include "InputCode.h"
#include <QFile>
#include <QtEndian>
#include <array>
#include <cerrno>
#include <iconv.h>
#include <vector>

// Outside any namespace: the macro declares the resource's init function where it stands.
static void initCodeTableResource()
{
    // Registers the compiled-in resource data so that the ":/baseinfo/imcode.bin" path can be
    // opened.
    Q_INIT_RESOURCE(imcode);
}

namespace {

// One syllable number per GBK double-byte code, lead 0x81-0xFE, trail 0x40-0xFE
// (tools/gen_imcode.py writes the file).
constexpr int TrailCount = 0xFF - 0x40;
// There are 126 lead bytes (0x81-0xFE) times 191 trail bytes (0x40-0xFE); the lead and trail
// offsets give the index.
constexpr int TableSize = (0xFF - 0x81) * TrailCount;

struct Syllable
{
    // Not null-terminated; size holds the number of letters used.
    char text[6];   // upper case
    int size;
};

struct CodeTable
{
    // Entry 0 is reserved so that a code number of 0 in the table means no syllable.
    std::vector<Syllable> syllables = std::vector<Syllable>(1);   // [0] is "none"
    std::array<quint16, TableSize> codes{};
};

CodeTable loadCodeTable()
{
    initCodeTableResource();
    CodeTable t;
    QFile file(QStringLiteral(":/baseinfo/imcode.bin"));
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    // Expected layout: the 4-byte tag "IMC1", a little-endian syllable count at offset 4, count
    // records of 8 bytes, then one 16-bit number per table slot.
    const int count = data.size() >= 6 ? qFromLittleEndian<quint16>(p + 4) : 0;
    // The size must match exactly, which keeps every read through p below inside data.
    if (!data.startsWith("IMC1") || data.size() != 6 + 8 * count + 2 * TableSize) {
        qWarning("input code table missing or damaged");
        return t;
    }
    p += 6;
    for (int i = 0; i < count; ++i, p += 8) {
        Syllable s{};
        while (s.size < 6 && p[s.size]) {
            // Clearing bit 0x20 upper-cases the letters; copying stops at a zero byte or after 6
            // letters.
            s.text[s.size] = char(p[s.size] & ~0x20);
            ++s.size;
        }
        t.syllables.push_back(s);
    }
    for (int i = 0; i < TableSize; ++i) {
        const quint16 number = qFromLittleEndian<quint16>(p + 2 * i);
        // Numbers above count are set to 0, so syllables[number] is always in range.
        t.codes[i] = number <= count ? number : 0;
    }
    return t;
}

const CodeTable &codeTable()
{
    // A function-local static, so the file is read once even when several threads ask at the same
    // time.
    static const CodeTable table = loadCodeTable();
    return table;
}

// Row 0xA2: the number a numeral shows, 0 for none.
int numeralValue(uchar trail)
{
    // Each pair is an inclusive trail range, and its first byte gives 1, e.g. the third byte of a
    // range gives 3.
    static constexpr uchar ranges[][2] = {
        {0xA1, 0xAA}, {0xB1, 0xC4}, {0xC5, 0xD8}, {0xD9, 0xE2}, {0xE5, 0xEE}, {0xF1, 0xFC}};
    for (const auto &r : ranges)
        if (trail >= r[0] && trail <= r[1])
            return trail - r[0] + 1;
    return 0;
}

// Row 0xA6: Α to Ω, then α to ω.
constexpr const char *Greek[24] = {"A", "B",  "G", "D", "E", "Z", "E", "TH", "I",  "K",  "L",  "M",
                                   "N", "X",  "O", "P", "R", "S", "T", "U",  "PH", "KH", "PS", "O"};

bool isAsciiAlnum(uchar c)
{
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

char16_t asciiUpper(uchar c)
{
    return c >= 'a' && c <= 'z' ? c - 0x20 : c;
}

} // namespace

QString GetIMCode(const QByteArray &gbkSource, int flags, int maxLen)
{
    // A negative flags value, a maxLen of zero or less, or an empty source gives an empty string.
    if (flags < 0 || maxLen <= 0 || gbkSource.isEmpty())
        return QString();
    const CodeTable &table = codeTable();
    const bool wholeSyllable = flags & 1;
    const bool markUnknown = flags & 2;
    const bool keepAll = flags & 4;
    const auto *src = reinterpret_cast<const uchar *>(gbkSource.constData());
    const qsizetype n = gbkSource.size();

    // At most three characters per source byte (six letters for two bytes).
    QString result(qMin<qsizetype>(maxLen, 3 * n), Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(result.data());
    char16_t *const end = begin + result.size();
    char16_t *out = begin;
    // put copies at most the remaining space, so a syllable that reaches maxLen is cut off rather
    // than written past the end.
    const auto put = [&](const char *text, qsizetype size) {
        for (size = qMin(size, end - out); size > 0; --size)
            *out++ = uchar(*text++);
    };

    for (qsizetype i = 0; i < n && out < end;) {
        const uchar lead = src[i];
        // A byte below 0x81, a lead byte at the end of the input, or a trail byte below 0x40 does
        // not form a pair; only that one byte is used and the next byte is read as a new lead.
        if (lead < 0x81 || i + 1 == n || src[i + 1] < 0x40) {
            if (isAsciiAlnum(lead))
                *out++ = asciiUpper(lead);
            else if (keepAll)
                *out++ = lead < 0x80 ? char16_t(lead) : lead == 0x80 ? u'€' : u'?';
            ++i;
            continue;
        }
        const uchar trail = src[i + 1];
        i += 2;
        bool known = true;
        if (lead == 0xA2) {
            const int number = numeralValue(trail);
            // Both digits are prepared; a number below 10 skips the tens digit, e.g. 7 gives "7"
            // and 12 gives "12".
            const char digits[] = {char('0' + number / 10), char('0' + number % 10)};
            if (number)
                put(number < 10 ? digits + 1 : digits, number < 10 ? 1 : 2);
            // Trail bytes above 0xA0 count as known even when they give no digit, so they produce
            // no "?".
            known = trail > 0xA0;
        } else if (lead == 0xA3) {
            // Subtracting 0x80 from the trail gives the ASCII character of the full-width form,
            // e.g. 0xC1 gives 'A'.
            const uchar c = trail - 0x80;
            if (trail < 0x80)
                known = false;
            else if (keepAll || isAsciiAlnum(c))
                *out++ = c;
        } else if (lead == 0xA6) {
            // Upper and lower case both map to 0-23, so they share the Greek table.
            const int letter = trail >= 0xA1 && trail <= 0xB8   ? trail - 0xA1
                               : trail >= 0xC1 && trail <= 0xD8 ? trail - 0xC1
                                                                : -1;
            if (letter >= 0)
                put(Greek[letter], qstrlen(Greek[letter]));
            else
                known = false;
        } else {
            // Lead or trail 0xFF lies outside the table.
            const bool inTable = lead < 0xFF && trail < 0xFF;
            const int number = inTable ? table.codes[(lead - 0x81) * TrailCount + trail - 0x40] : 0;
            if (number) {
                const Syllable &s = table.syllables[number];
                // Flag 1 gives the whole syllable; otherwise only its first letter is written.
                put(s.text, wholeSyllable ? s.size : 1);
            } else {
                known = false;
            }
        }
        if (!known && markUnknown)
            *out++ = u'?';
    }
    // Cuts the string to the characters actually written.
    result.truncate(out - begin);
    return result;
}

namespace {

// glibc converts from its internal form, UCS-4 (WCHAR_T), to GBK in a single step; from UTF-16
// it takes two.
struct GbkConverter
{
    // Opened once per thread. A failure leaves iconv_t(-1), which ToGbk checks before every use.
    iconv_t cd = iconv_open("GBK", "WCHAR_T");
    std::vector<char32_t> ucs4;
    ~GbkConverter()
    {
        if (cd != iconv_t(-1))
            iconv_close(cd);
    }
};

} // namespace

void ToGbk(const QString &text, QByteArray &gbk)
{
    // WCHAR_T is fed as 4-byte units, so wchar_t must be 32 bits wide.
    static_assert(sizeof(wchar_t) == sizeof(char32_t));
    // thread_local gives every thread its own iconv descriptor and buffer, because iconv keeps
    // conversion state in the descriptor.
    thread_local GbkConverter converter;
    if (converter.cd == iconv_t(-1)) {
        gbk.clear();
        return;
    }
    std::vector<char32_t> &ucs4 = converter.ucs4;
    if (ucs4.size() < size_t(text.size()))
        ucs4.resize(size_t(text.size()));
    const ushort *u = text.utf16();
    size_t count = 0;
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        char32_t c = u[i];
        // A valid high/low pair becomes one code point; a lone half becomes U+FFFD.
        if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1]))
                c = QChar::surrogateToUcs4(c, u[++i]);
            else
                c = 0xFFFD;   // broken pair, not in GBK either
        }
        ucs4[count++] = c;
    }

    // GBK needs one or two bytes per character, so 2 × count bytes always suffice.
    gbk.resize(2 * qsizetype(count));   // two bytes at most per character
    char *in = reinterpret_cast<char *>(ucs4.data());
    size_t inLeft = 4 * count;
    char *out = gbk.data();
    size_t outLeft = size_t(gbk.size());
    // On an error other than E2BIG, the failing 4-byte character is skipped, '?' is written in its
    // place, and the conversion goes on.
    while (inLeft > 0 && iconv(converter.cd, &in, &inLeft, &out, &outLeft) == size_t(-1)) {
        if (errno == E2BIG)
            break;
        in += 4;   // a character GBK lacks
        inLeft -= 4;
        *out++ = '?';
        --outLeft;
    }
    // Keeps only the bytes iconv and the '?' replacements wrote.
    gbk.truncate(out - gbk.constData());
}

QString GetIMCode(const QString &text)
{
    // thread_local keeps the GBK buffer's capacity between calls on the same thread.
    thread_local QByteArray gbk;
    ToGbk(text, gbk);
    return GetIMCode(gbk, 2, 255);
}

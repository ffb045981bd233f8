/*
 * Reads one worksheet of an .xls or .xlsx file into a sparse SheetRows, turning each non-empty
 * cell into the text the user would see. The constructor looks at the first bytes and opens the
 * workbook through Book. For .xlsx, Book follows the package relationships to the workbook, the
 * sheet parts, the shared texts and the styles. For .xls it hands over to freexl. read then fills
 * the rows: .xlsx parts are inflated through PartDevice into a QXmlStreamReader under part, row,
 * column and cell limits, with progress and cancel checks, while .xls cells are fetched one by
 * one. Numbers become text through NumberText and serial dates through DateTimeOfSerial, and
 * SheetRows keeps cells grouped by row and sorted by column so lookups can binary-search.
 */
#include "SpreadsheetReader.h"
#include "core/AppError.h"
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <utility>
#include <freexl.h>
#include <minizip/unzip.h>

namespace {

// How a numeric cell is shown: as a plain number, as a date (with its time when that is not
// midnight), or as a time of day alone.
enum class CellStyle { Plain, Date, Time };

AppError badFile(const QString &file, const QString &why)
{
    return AppError(QStringLiteral("文件“%1”不是可以读取的Excel文件：%2").arg(QFileInfo(file).fileName(), why));
}

// Used when a limit (part size, rows, columns, cells) is passed, whereas badFile is for content
// that cannot be read.
AppError tooLarge(const QString &file, const QString &why)
{
    return AppError(QStringLiteral("文件“%1”超出了可以载入的范围：%2。请删去多余的内容，或把表格分成几个文件分别导入。")
                        .arg(QFileInfo(file).fileName(), why));
}

// Truncates to whole mebibytes, so 1572864 bytes reads "1 MB".
QString megabytes(qint64 bytes) { return QString::number(bytes >> 20) + QStringLiteral(" MB"); }

QString dateText(const QDateTime &dt, CellStyle style)
{
    // An invalid value gives an empty text, which callers take as the cue to fall back to the
    // number itself.
    if (!dt.isValid())
        return QString();
    if (style == CellStyle::Time)
        return dt.time().toString(QStringLiteral("hh:mm:ss"));
    if (dt.time() == QTime(0, 0))
        return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// What a number format shows: its quoted texts, escapes and [...] sections do not count.
CellStyle styleOfFormat(const QString &code)
{
    // Collects, lower-cased, only the characters the format really shows; the style is then judged
    // from these letters.
    QString bare;
    bool quoted = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            // Inside quotes every character up to the closing quote is skipped.
            quoted = c != QLatin1Char('"');
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // These three take the following character literally, so that character is skipped too
            // and cannot pass for a date letter.
            ++i;
        } else if (c == QLatin1Char('[')) {
            const int end = code.indexOf(QLatin1Char(']'), i);
            // Bracketed sections such as colours or conditions are dropped. Only elapsed-time
            // codes keep their letters, so "[h]:mm" leaves "h:mm" and counts as Time.
            const QString inner = code.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            if (inner == QLatin1String("h") || inner == QLatin1String("hh") || inner == QLatin1String("m")
                || inner == QLatin1String("mm") || inner == QLatin1String("s") || inner == QLatin1String("ss"))
                bare += inner; // elapsed time
            // An unterminated bracket ends the scan.
            if (end < 0)
                break;
            i = end;
        } else {
            bare += c.toLower();
        }
    }
    // A y, a d or either of two further characters means a date. "m" alone is ambiguous: beside h
    // or s it means minutes (Time), otherwise months (Date). So "mm:ss" is Time, "mmm" is Date,
    // and "General" or "0.00" is Plain.
    if (bare.contains(QLatin1Char('y')) || bare.contains(QLatin1Char('d')) || bare.contains(QChar(0x5e74))
        || bare.contains(QChar(0x65e5)))
        return CellStyle::Date;
    if (bare.contains(QLatin1Char('h')) || bare.contains(QLatin1Char('s')))
        return CellStyle::Time;
    if (bare.contains(QLatin1Char('m')))
        return CellStyle::Date;
    return CellStyle::Plain;
}

CellStyle styleOfBuiltin(int id)
{
    // Built-in format ids carry no formatCode, so fixed id ranges decide; readStyles consults this
    // only when the styles part declares no numFmt with that id.
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 58))
        return CellStyle::Date;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47))
        return CellStyle::Time;
    return CellStyle::Plain;
}

// Texts in the package escape some characters as _xHHHH_.
QString unescapeOoxml(QString s)
{
    // Most texts have no escapes and are returned untouched.
    if (!s.contains(QLatin1String("_x")))
        return s;
    static const QRegularExpression re(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype last = 0;
    for (auto it = re.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        out += s.mid(last, m.capturedStart() - last);
        // Each _xHHHH_ becomes the UTF-16 unit of that hex value, so "_x0041_" becomes "A"; the
        // text between matches is copied as it is.
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        last = m.capturedEnd();
    }
    return out + s.mid(last);
}

// "AB12" -> 27 (0-based column); -1 without letters; MaxColumns and more past column XFD.
int columnOfRef(QStringView ref)
{
    // Letters are read as a base-26 number with A=1: "AB12" gives 1, then 1*26+2=28, stops at '1'
    // and returns 27. A fourth letter, or a value past MaxColumns, yields MaxColumns so the caller
    // rejects the cell. Without letters the result is -1 and the caller uses the next column.
    int col = 0, letters = 0;
    for (QChar c : ref) {
        const char16_t u = c.toUpper().unicode();
        if (u < 'A' || u > 'Z')
            break;
        if (++letters > 3)
            return SpreadsheetReader::MaxColumns;
        col = col * 26 + (u - 'A' + 1);
    }
    return letters ? std::min(col - 1, SpreadsheetReader::MaxColumns) : -1;
}

// A part of the package read as it inflates, up to MaxPartBytes; the reading stops (an error
// for the XML reader) when the part is damaged, grows too large or the progress says stop.
class PartDevice : public QIODevice
{
public:
    enum Stop { None, Damaged, TooLarge, Cancelled };
    PartDevice(unzFile zip, qint64 doneBefore, qint64 total, const SpreadsheetReader::Progress &progress)
        : m_zip(zip), m_done(doneBefore), m_total(total), m_progress(progress)
    {
        // Opened at once so the XML reader can pull from it; Unbuffered sends every read straight
        // to readData, so the byte counts follow what the reader consumed.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    Stop stop() const { return m_stop; }
    qint64 done() const { return m_done; }
    qint64 read() const { return m_read; }

protected:
    // Returns -1 both at the end of the part and after a stop; the XML reader sees a premature
    // end, and Book::stream reads stop() to tell the real cause.
    qint64 readData(char *data, qint64 max) override
    {
        if (m_stop != None || m_end)
            return -1;
        // Inflates at most 64 KiB per call.
        const int n = unzReadCurrentFile(m_zip, data, unsigned(std::min<qint64>(max, 1 << 16)));
        if (n < 0)
            return halt(Damaged);
        if (n == 0) {
            m_end = true;
            return -1;
        }
        m_read += n;
        m_done += n;
        // m_read counts this part alone against the limit, while m_done includes doneBefore so the
        // progress runs on across the shared texts and the sheet.
        if (m_read > SpreadsheetReader::MaxPartBytes)
            return halt(TooLarge);
        // The callback is asked at most once per mebibyte inflated; a false answer cancels.
        if (m_progress && m_done - m_told >= (1 << 20)) {
            m_told = m_done;
            if (!m_progress(m_done, m_total))
                return halt(Cancelled);
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 halt(Stop s)
    {
        m_stop = s;
        return -1;
    }
    unzFile m_zip;
    qint64 m_done, m_total, m_told = 0, m_read = 0;
    // Held by reference: the Progress passed in must outlive the device, which in stream it does
    // because the device is a local there.
    const SpreadsheetReader::Progress &m_progress;
    Stop m_stop = None;
    bool m_end = false;
};

} // namespace

// ---- the workbook --------------------------------------------------------------------------------

struct SpreadsheetReader::Book
{
    QString fileName;
    QStringList names;
    bool date1904 = false;
    // .xlsx
    unzFile zip = nullptr;
    // Parallel to names: entry i belongs to sheet i, and it is empty when the sheet's relationship
    // id did not resolve.
    QStringList sheetParts;
    QString sharedPart;
    // The shared texts are read once, with the first sheet asked for, and reused for later sheets.
    bool sharedRead = false;
    QStringList shared;
    // Indexed by a cell's "s" attribute: the style of each entry of cellXfs, in order.
    QVector<CellStyle> xfStyles;
    // .xls
    const void *xls = nullptr;

    ~Book()
    {
        if (xls)
            freexl_close(xls);
        if (zip)
            unzClose(zip);
    }

    // Finds a part (its name compared without regard to case) and tells its size once inflated (-1 when the package lacks it); refuses a
    // part larger than MaxPartBytes.
    qint64 locate(const QString &path, bool required) const
    {
        // Besides finding the part, this makes it the current entry of the package, which stream
        // and part open next.
        if (unzLocateFile(zip, path.toUtf8().constData(), 2) != UNZ_OK) {
            if (required)
                throw badFile(fileName, QStringLiteral("缺少 %1").arg(path));
            return -1;
        }
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            throw badFile(fileName, QStringLiteral("无法读取 %1").arg(path));
        // The declared size is refused here before inflating; PartDevice also checks the bytes
        // actually inflated.
        if (info.uncompressed_size > quint64(MaxPartBytes))
            throw tooLarge(fileName, QStringLiteral("%1 解压后有 %2，最多可以是 %3").arg(path, megabytes(qint64(info.uncompressed_size)), megabytes(MaxPartBytes)));
        return qint64(info.uncompressed_size);
    }

    // Reads the part found by locate as it inflates, giving it to parse; progress counts on
    // from doneBefore.
    void stream(const QString &path, qint64 doneBefore, qint64 total, const Progress &progress,
                const std::function<void(QXmlStreamReader &)> &parse) const
    {
        // Opens whatever entry locate made current, so locate must be called for this path just
        // before.
        if (unzOpenCurrentFile(zip) != UNZ_OK)
            throw badFile(fileName, QStringLiteral("无法读取 %1").arg(path));
        PartDevice dev(zip, doneBefore, total, progress);
        QXmlStreamReader xml(&dev);
        try {
            parse(xml);
        } catch (...) {
            unzCloseCurrentFile(zip);
            throw;
        }
        // A stop by the device is checked before the XML error, which it also causes, so the user
        // gets the real reason.
        switch (dev.stop()) {
        case PartDevice::Cancelled: unzCloseCurrentFile(zip); throw Cancelled();
        case PartDevice::TooLarge:
            unzCloseCurrentFile(zip);
            throw tooLarge(fileName, QStringLiteral("%1 解压后超过 %2").arg(path, megabytes(MaxPartBytes)));
        case PartDevice::Damaged: unzCloseCurrentFile(zip); throw badFile(fileName, QStringLiteral("无法读取 %1").arg(path));
        case PartDevice::None: break;
        }
        check(xml, fileName, path);
        // The check sum is compared on closing, once the whole part was read.
        if (unzCloseCurrentFile(zip) != UNZ_OK)
            throw badFile(fileName, QStringLiteral("无法读取 %1").arg(path));
    }

    // A small part of the package, whole.
    QByteArray part(const QString &path, bool required = true) const
    {
        if (locate(path, required) < 0)
            return QByteArray();
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
            throw badFile(fileName, QStringLiteral("无法读取 %1").arg(path));
        QByteArray data;
        // Sized by the declared size, which locate has capped at MaxPartBytes.
        data.resize(qsizetype(info.uncompressed_size));
        qsizetype got = 0;
        int n = 0;
        // Reads in chunks of up to 1 MiB until the buffer is full or the inflater returns 0 or an
        // error.
        while (got < data.size() && (n = unzReadCurrentFile(zip, data.data() + got, unsigned(std::min<qsizetype>(data.size() - got, 1 << 20)))) > 0)
            got += n;
        // Fewer bytes than declared, a read error or a bad closing all count as a damaged part.
        const bool ok = n >= 0 && got == data.size() && unzCloseCurrentFile(zip) == UNZ_OK; // the check sum is compared on closing
        if (!ok)
            throw badFile(fileName, QStringLiteral("无法读取 %1").arg(path));
        return data;
    }

    static void check(const QXmlStreamReader &xml, const QString &file, const QString &path)
    {
        if (xml.hasError())
            throw badFile(file, QStringLiteral("%1 第 %2 行：%3").arg(path).arg(xml.lineNumber()).arg(xml.errorString()));
    }

    // Targets of a part's relationships by their id, as paths inside the package.
    QHash<QString, QString> relations(const QString &relsPath, const QString &baseDir, QHash<QString, QString> *byType = nullptr) const
    {
        QHash<QString, QString> out;
        // A relationships part is optional; when it is missing the result is empty and callers use
        // default paths.
        const QByteArray data = part(relsPath, false);
        QXmlStreamReader xml(data);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Relationship"))
                continue;
            const auto a = xml.attributes();
            QString target = a.value(QLatin1String("Target")).toString();
            // Absolute targets lose the leading slash; relative ones are joined to baseDir, e.g.
            // "worksheets/sheet1.xml" with "xl/" gives "xl/worksheets/sheet1.xml".
            if (target.startsWith(QLatin1Char('/')))
                target = target.mid(1);
            else
                target = baseDir + target;
            out.insert(a.value(QLatin1String("Id")).toString(), target);
            if (byType)
                byType->insert(a.value(QLatin1String("Type")).toString().section(QLatin1Char('/'), -1), target);
        }
        return out;
    }

    void openXlsx()
    {
        zip = unzOpen64(QFile::encodeName(fileName).constData());
        if (!zip)
            throw badFile(fileName, QStringLiteral("压缩包无法打开"));
        QHash<QString, QString> rootTypes;
        relations(QStringLiteral("_rels/.rels"), QString(), &rootTypes);
        const QString workbook = rootTypes.value(QStringLiteral("officeDocument"), QStringLiteral("xl/workbook.xml"));
        // The workbook's folder with a trailing slash: "xl/workbook.xml" gives "xl/", and a part
        // at the root gives an empty folder.
        const QString dir = workbook.contains(QLatin1Char('/')) ? workbook.section(QLatin1Char('/'), 0, -2) + QLatin1Char('/') : QString();
        QHash<QString, QString> types;
        // The workbook's relationships live beside it, e.g. "xl/_rels/workbook.xml.rels".
        const QHash<QString, QString> rels = relations(dir + QStringLiteral("_rels/") + workbook.section(QLatin1Char('/'), -1) + QStringLiteral(".rels"), dir, &types);

        const QByteArray wb = part(workbook);
        QXmlStreamReader xml(wb);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("workbookPr")) {
                const auto v = xml.attributes().value(QLatin1String("date1904"));
                date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet")) {
                const auto a = xml.attributes();
                QString rid;
                // The relationship id is found by its local name, whatever namespace prefix it
                // carries.
                for (const QXmlStreamAttribute &at : a)
                    if (at.name() == QLatin1String("id"))
                        rid = at.value().toString();
                // Names and parts are appended together so their indexes stay aligned.
                names << a.value(QLatin1String("name")).toString();
                sheetParts << rels.value(rid);
            }
        }
        check(xml, fileName, workbook);
        // Defaults to the usual part names when the relationships do not list them.
        sharedPart = types.value(QStringLiteral("sharedStrings"), dir + QStringLiteral("sharedStrings.xml"));
        readStyles(types.value(QStringLiteral("styles"), dir + QStringLiteral("styles.xml")));
    }

    // The shared texts, read with the first sheet.
    void readShared(qint64 total, const Progress &progress)
    {
        shared.clear();
        if (locate(sharedPart, false) < 0)
            return;
        // Progress starts at 0 with a total that also holds the sheet, so one progress run covers
        // both parts.
        stream(sharedPart, 0, total, progress, [this](QXmlStreamReader &xml) {
            QString cur;
            // Depth inside phonetic runs: their texts are skipped, and the other text runs of an
            // entry are joined.
            int phonetic = 0;
            while (!xml.atEnd() && !xml.hasError()) {
                switch (xml.readNext()) {
                case QXmlStreamReader::StartElement:
                    if (xml.name() == QLatin1String("si"))
                        cur.clear();
                    else if (xml.name() == QLatin1String("rPh"))
                        ++phonetic;
                    else if (xml.name() == QLatin1String("t") && !phonetic)
                        cur += xml.readElementText();
                    break;
                case QXmlStreamReader::EndElement:
                    if (xml.name() == QLatin1String("si")) {
                        if (shared.size() >= MaxCells)
                            throw tooLarge(fileName, QStringLiteral("共享文字超过 %1 个").arg(MaxCells));
                        shared << unescapeOoxml(cur);
                    } else if (xml.name() == QLatin1String("rPh")) {
                        --phonetic;
                    }
                    break;
                default: break;
                }
            }
        });
        // Set only after a complete read; an exception leaves it false, so the next read tries
        // again.
        sharedRead = true;
    }

    // The size of the shared texts still to read.
    qint64 sharedToRead() const { return sharedRead ? 0 : std::max<qint64>(0, locate(sharedPart, false)); }

    void readStyles(const QString &path)
    {
        const QByteArray data = part(path, false);
        if (data.isEmpty())
            return;
        QXmlStreamReader xml(data);
        // An xf is judged with the numFmt entries seen before it in the part.
        QHash<int, CellStyle> custom;
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            const auto t = xml.readNext();
            // Tracks being inside cellXfs, so xf entries elsewhere do not shift the indexes cells
            // use.
            if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs"))
                inCellXfs = false;
            if (t != QXmlStreamReader::StartElement)
                continue;
            const auto a = xml.attributes();
            if (xml.name() == QLatin1String("numFmt")) {
                custom.insert(a.value(QLatin1String("numFmtId")).toInt(), styleOfFormat(a.value(QLatin1String("formatCode")).toString()));
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                // A declared format wins over the built-in ranges for the same id.
                xfStyles << custom.value(id, styleOfBuiltin(id));
            }
        }
        check(xml, fileName, path);
    }

    QString cellText(QStringView type, int style, const QString &v, const QString &inlineText) const
    {
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int i = v.toInt(&ok);
            // A bad index fails the whole file rather than giving a wrong text.
            if (!ok || i < 0 || i >= shared.size())
                throw badFile(fileName, QStringLiteral("共享字符串 %1 不存在").arg(v));
            return shared[i];
        }
        if (type == QLatin1String("inlineStr"))
            return unescapeOoxml(inlineText);
        if (type == QLatin1String("str") || type == QLatin1String("e"))
            return unescapeOoxml(v);
        if (type == QLatin1String("b"))
            return v.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        if (type == QLatin1String("d")) {
            // A date cell holds ISO text; when the full form fails, its first ten characters are
            // tried as a date alone, and text that still fails is kept as it is.
            QDateTime dt = QDateTime::fromString(v, Qt::ISODate);
            if (!dt.isValid())
                dt = QDateTime(QDate::fromString(v.left(10), Qt::ISODate), QTime(0, 0));
            return dt.isValid() ? dateText(dt, CellStyle::Date) : v;
        }
        if (v.isEmpty())
            return QString();
        bool ok = false;
        const double d = v.toDouble(&ok);
        // A value that is no number is kept as written.
        if (!ok)
            return v;
        // A style index out of range counts as Plain.
        const CellStyle cs = style >= 0 && style < xfStyles.size() ? xfStyles[style] : CellStyle::Plain;
        if (cs != CellStyle::Plain) {
            const QString t = dateText(DateTimeOfSerial(d, date1904), cs);
            // A serial outside the date range gives an empty text, so such a cell falls back to
            // the number, e.g. 1e7 shows as "10000000".
            if (!t.isEmpty())
                return t;
        }
        return NumberText(d);
    }

    void xlsxRows(int sheet, SheetRows &out, const Progress &progress)
    {
        const QString path = sheetParts.value(sheet);
        if (path.isEmpty())
            throw badFile(fileName, QStringLiteral("工作表“%1”不存在").arg(names.value(sheet)));
        const QString sheetName = names.value(sheet);
        // Bytes of shared texts still to read; the progress total is these plus the sheet.
        const qint64 before = sharedToRead();
        const qint64 total = before + locate(path, true);
        // Shared texts come first, as sheet cells refer to them by index.
        if (!sharedRead)
            readShared(total, progress);
        // Makes the sheet current again, since reading the shared texts moved the package to
        // another entry.
        locate(path, true);
        stream(path, before, total, progress, [&](QXmlStreamReader &xml) {
            qsizetype rowNo = 0; // the row being read, from 1
            int nextCol = 0;
            while (!xml.atEnd() && !xml.hasError()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                if (xml.name() == QLatin1String("row")) {
                    bool ok = false;
                    const QStringView rv = xml.attributes().value(QLatin1String("r"));
                    const qint64 r = rv.toLongLong(&ok);
                    // The row's r attribute is used when it parses and moves forward; otherwise
                    // the row after the last is taken, so r="5" after row 3 gives 5 and a
                    // following row without r gives 6.
                    rowNo = ok && r > rowNo ? r : rowNo + 1;
                    // An r that does not parse and is longer than seven characters is reported as
                    // too large, quoting it as written.
                    if (rowNo > MaxRows || (!ok && !rv.isEmpty() && rv.size() > 7))
                        throw tooLarge(fileName, QStringLiteral("工作表“%1”写到了第 %2 行，最多可以有 %3 行")
                                                     .arg(sheetName, ok || rv.isEmpty() ? QString::number(rowNo) : rv.toString())
                                                     .arg(MaxRows));
                    nextCol = 0;
                } else if (xml.name() == QLatin1String("c")) {
                    const auto a = xml.attributes();
                    const QStringView ref = a.value(QLatin1String("r"));
                    const int refCol = columnOfRef(ref);
                    // A cell without a usable reference takes the column after the previous cell
                    // of the row.
                    const int col = refCol >= 0 ? refCol : nextCol;
                    if (col >= MaxColumns)
                        throw tooLarge(fileName, QStringLiteral("工作表“%1”的单元格 %2 超出了最后一列 XFD，最多可以有 %3 列")
                                                     .arg(sheetName, ref.isEmpty() ? QString::number(col + 1) : ref.left(20).toString())
                                                     .arg(MaxColumns));
                    nextCol = col + 1;
                    const QString type = a.value(QLatin1String("t")).toString();
                    // A cell without "s" uses style 0.
                    const int style = a.hasAttribute(QLatin1String("s")) ? a.value(QLatin1String("s")).toInt() : 0;
                    QString v, inlineText;
                    bool hasValue = false, formula = false;
                    while (xml.readNextStartElement()) {
                        if (xml.name() == QLatin1String("v")) {
                            hasValue = true;
                            v = xml.readElementText();
                        } else if (xml.name() == QLatin1String("f")) {
                            formula = true;
                            xml.skipCurrentElement();
                        } else if (xml.name() == QLatin1String("is")) {
                            hasValue = true;
                            int phonetic = 0;
                            // An inline string is read like a shared one: text runs joined,
                            // phonetic runs skipped.
                            while (!xml.atEnd() && !xml.hasError()) {
                                const auto t = xml.readNext();
                                if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("is"))
                                    break;
                                if (t == QXmlStreamReader::StartElement && xml.name() == QLatin1String("rPh"))
                                    ++phonetic;
                                else if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("rPh"))
                                    --phonetic;
                                else if (t == QXmlStreamReader::StartElement && xml.name() == QLatin1String("t") && !phonetic)
                                    inlineText += xml.readElementText();
                            }
                        } else {
                            xml.skipCurrentElement();
                        }
                    }
                    // Stops at an XML error; stream then reports it.
                    if (xml.hasError())
                        break;
                    // A formula saved without its result: no value, or an empty one where a
                    // number is due (an empty text is a result).
                    const bool noResult = formula && (!hasValue || (v.isEmpty() && type != QLatin1String("str") && type != QLatin1String("inlineStr")));
                    const QString text = noResult ? QString() : cellText(type, style, v, inlineText);
                    // Blank cells are not stored; marked cells are kept with an empty text so a
                    // later check can point to them.
                    if (text.isEmpty() && !noResult)
                        continue;
                    if (out.cellCount() >= MaxCells)
                        throw tooLarge(fileName, QStringLiteral("工作表“%1”的单元格超过 %2 个").arg(sheetName).arg(MaxCells));
                    // A cell before any row element has rowNo 0 and is put in the first row.
                    out.add(std::max<qsizetype>(rowNo, 1) - 1, col, text, noResult);
                }
            }
        });
    }

    void openXls()
    {
        const QByteArray path = QFile::encodeName(fileName);
        const int rc = freexl_open(path.constData(), &xls);
        if (rc != FREEXL_OK)
            throw badFile(fileName, QStringLiteral("错误代码 %1").arg(rc));
        unsigned count = 0, mode = 0;
        // If the count cannot be read it stays 0 and the book has no sheets.
        freexl_get_info(xls, FREEXL_BIFF_SHEET_COUNT, &count);
        if (freexl_get_info(xls, FREEXL_BIFF_DATEMODE, &mode) == FREEXL_OK)
            date1904 = mode == FREEXL_BIFF_DATEMODE_1904;
        for (unsigned i = 0; i < count; ++i) {
            const char *name = nullptr;
            freexl_get_worksheet_name(xls, (unsigned short)i, &name);
            // A sheet without a readable name gets an empty name.
            names << QString::fromUtf8(name ? name : "");
        }
    }

    void xlsRows(int sheet, SheetRows &out, const Progress &progress) const
    {
        if (sheet < 0 || sheet >= names.size() || freexl_select_active_worksheet(xls, (unsigned short)sheet) != FREEXL_OK)
            throw badFile(fileName, QStringLiteral("工作表“%1”不存在").arg(names.value(sheet)));
        unsigned rowCount = 0;
        unsigned short colCount = 0;
        if (freexl_worksheet_dimensions(xls, &rowCount, &colCount) != FREEXL_OK)
            throw badFile(fileName, QStringLiteral("工作表“%1”无法读取").arg(names.value(sheet)));
        for (unsigned r = 0; r < rowCount; ++r) {
            // For .xls the progress counts rows, not bytes, and is called every 4096 rows.
            if (progress && r % 4096 == 4095 && !progress(r, rowCount))
                throw Cancelled();
            for (unsigned short c = 0; c < colCount; ++c) {
                FreeXL_CellValue v;
                const int rc = freexl_get_cell_value(xls, r, c, &v);
                if (rc != FREEXL_OK)
                    throw badFile(fileName, QStringLiteral("第 %1 行第 %2 列：错误代码 %3").arg(r + 1).arg(c + 1).arg(rc));
                QString text;
                // Date and time cells arrive from freexl already as text; other cell types give no
                // text and are skipped.
                switch (v.type) {
                case FREEXL_CELL_INT: text = QString::number(v.value.int_value); break;
                case FREEXL_CELL_DOUBLE: text = NumberText(v.value.double_value); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME: text = QString::fromUtf8(v.value.text_value); break;
                default: break;
                }
                if (text.isEmpty())
                    continue;
                if (out.cellCount() >= MaxCells)
                    throw tooLarge(fileName, QStringLiteral("工作表“%1”的单元格超过 %2 个").arg(names.value(sheet)).arg(MaxCells));
                // Cells come row by row and left to right, so each lands on the quick path of add.
                out.add(r, c, text);
            }
        }
    }
};

SpreadsheetReader::SpreadsheetReader(const QString &fileName) : m_book(std::make_unique<Book>())
{
    m_book->fileName = fileName;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法打开文件“%1”：%2").arg(fileName, f.errorString()));
    // The first bytes pick the reader; the file name's extension plays no part.
    const QByteArray magic = f.read(8);
    f.close();
    if (magic.startsWith("PK\x03\x04"))
        m_book->openXlsx();
    else if (magic.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        m_book->openXls();
    else
        throw badFile(fileName, QStringLiteral("只能读取 .xls 和 .xlsx 文件"));
}

SpreadsheetReader::~SpreadsheetReader() = default;

QStringList SpreadsheetReader::sheetNames() const { return m_book->names; }

bool SpreadsheetReader::date1904() const { return m_book->date1904; }

void SpreadsheetReader::read(int sheet, SheetRows &rows, const Progress &progress) const
{
    // Cleared first and again on failure, so a failed read never leaves partial rows.
    rows.clear();
    try {
        if (m_book->zip)
            m_book->xlsxRows(sheet, rows, progress);
        else
            m_book->xlsRows(sheet, rows, progress);
    } catch (...) {
        rows.clear();
        throw;
    }
}

SheetRows SpreadsheetReader::rows(int sheet) const
{
    SheetRows out;
    read(sheet, out);
    return out;
}

// ---- the rows of a sheet -------------------------------------------------------------------------

SheetRows::SheetRows(const QVector<QStringList> &rows)
{
    // Each cell goes through add, so empty texts are not stored.
    for (qsizetype r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            add(r, c, rows[r][c]);
    // Set after the loop, so trailing rows without any cell still count.
    m_rowCount = rows.size(); // trailing empty rows count as they were given
}

void SheetRows::add(qsizetype row, int col, const QString &text, bool noResult)
{
    // Empty texts are dropped unless marked as a formula without a result.
    if (text.isEmpty() && !noResult)
        return;
    // Rows must come in non-decreasing order. m_rowNo lists the rows that have cells, and m_start
    // holds the index in m_cells where each row's cells begin.
    Q_ASSERT(m_rowNo.isEmpty() || row >= m_rowNo.last());
    if (m_rowNo.isEmpty() || row > m_rowNo.last()) {
        m_rowNo.append(row);
        m_start.append(m_cells.size());
    }
    // Cells of a row come from left to right; one out of order goes to its place.
    qsizetype at = m_cells.size();
    const qsizetype first = m_start.last();
    while (at > first && m_cells[at - 1].col >= col)
        --at;
    if (at < m_cells.size() && m_cells[at].col == col)
        m_cells[at] = Cell{col, noResult, text};
    else
        m_cells.insert(at, Cell{col, noResult, text});
    // Counts grow from the cells actually stored, so an empty row adds nothing.
    m_rowCount = std::max(m_rowCount, row + 1);
    m_columnCount = std::max(m_columnCount, col + 1);
}

const SheetRows::Cell *SheetRows::find(qsizetype row, int col) const
{
    // Binary search first over the row numbers, then over the columns of that row, which add keeps
    // sorted.
    const auto r = std::lower_bound(m_rowNo.cbegin(), m_rowNo.cend(), row);
    if (r == m_rowNo.cend() || *r != row)
        return nullptr;
    const qsizetype i = r - m_rowNo.cbegin();
    const auto b = m_cells.cbegin() + m_start[i];
    const auto e = i + 1 < m_start.size() ? m_cells.cbegin() + m_start[i + 1] : m_cells.cend();
    const auto c = std::lower_bound(b, e, col, [](const Cell &x, int v) { return x.col < v; });
    return c != e && c->col == col ? &*c : nullptr;
}

QString SheetRows::cell(qsizetype row, int col) const
{
    const Cell *c = find(row, col);
    return c ? c->text : QString();
}

bool SheetRows::hasNoResult(qsizetype row, int col) const
{
    const Cell *c = find(row, col);
    return c && c->noResult;
}

QStringList SheetRows::at(qsizetype row) const
{
    QStringList out;
    const auto r = std::lower_bound(m_rowNo.cbegin(), m_rowNo.cend(), row);
    if (r == m_rowNo.cend() || *r != row)
        return out;
    const qsizetype i = r - m_rowNo.cbegin();
    const qsizetype b = m_start[i], e = i + 1 < m_start.size() ? m_start[i + 1] : m_cells.size();
    if (b == e)
        return out;
    // The list runs to the row's last filled column; gaps are empty strings, and a row without
    // cells gives an empty list.
    out.resize(m_cells[e - 1].col + 1);
    for (qsizetype k = b; k < e; ++k)
        out[m_cells[k].col] = m_cells[k].text;
    return out;
}

QVector<QStringList> SheetRows::toList() const
{
    QVector<QStringList> out;
    out.reserve(m_rowCount);
    // Every row up to the row count is given, empty rows included as empty lists.
    for (qsizetype r = 0; r < m_rowCount; ++r)
        out.append(at(r));
    return out;
}

QString SpreadsheetReader::NumberText(double v)
{
    if (!std::isfinite(v))
        return QString();
    // Fifteen significant digits, then the exponent written out.
    const QString g = QString::number(v, 'g', 15);
    const qsizetype e = g.indexOf(QLatin1Char('e'));
    QString mant = e < 0 ? g : g.left(e);
    const int exp = e < 0 ? 0 : g.mid(e + 1).toInt();
    const bool neg = mant.startsWith(QLatin1Char('-'));
    if (neg)
        mant.remove(0, 1);
    qsizetype point = mant.indexOf(QLatin1Char('.'));
    if (point < 0)
        point = mant.size();
    QString digits = mant;
    digits.remove(QLatin1Char('.'));
    // 1.5e-05 has mantissa digits "15" with the point after 1 digit; exponent -5 moves it to -4,
    // so four zeros are put in front: "0.000015". 1.23e+20 moves the point to 21 and pads with 18
    // zeros.
    qsizetype newPoint = point + exp;
    if (newPoint <= 0) {
        digits.prepend(QString(-newPoint, QLatin1Char('0')));
        newPoint = 0;
    } else if (newPoint > digits.size()) {
        digits.append(QString(newPoint - digits.size(), QLatin1Char('0')));
    }
    QString intPart = digits.left(newPoint), frac = digits.mid(newPoint);
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    while (intPart.size() > 1 && intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    QString out = frac.isEmpty() ? intPart : intPart + QLatin1Char('.') + frac;
    // Negative zero prints as "0", not "-0".
    if (neg && out != QLatin1String("0"))
        out.prepend(QLatin1Char('-'));
    return out;
}

QDateTime SpreadsheetReader::DateTimeOfSerial(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) // up to 9999-12-31
        return QDateTime();
    // The whole part counts days, the fraction the time of day.
    double day = std::floor(serial);
    // Whole seconds, as the cells are shown.
    qint64 secs = std::llround((serial - day) * 86400.0);
    // Rounding can reach a full day, e.g. 0.9999999 gives 86400 seconds; this carries into the
    // next day at midnight.
    if (secs >= 86400) {
        secs -= 86400;
        day += 1;
    }
    QDate d;
    if (date1904)
        d = QDate(1904, 1, 1).addDays(qint64(day));
    else if (day < 60) // day 0 holds a time of day alone
        d = QDate(1899, 12, 31).addDays(qint64(day));
    else if (day == 60)
        d = QDate(1900, 2, 28); // the day Excel counts that never was
    else
        d = QDate(1899, 12, 30).addDays(qint64(day));
    // secs is below 86400 here, so it fits in an int.
    return QDateTime(d, QTime(0, 0).addSecs(int(secs)));
}

std::optional<QDate> SpreadsheetReader::DateOfText(const QString &text)
{
    // Takes a four-digit year, then month and day separated by -, /, . or the Chinese year and
    // month signs, with an optional day sign; a trailing time is accepted and ignored.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?(?:[ T]+\\d{1,2}[:：]\\d{1,2}(?:[:：]\\d{1,2}(?:\\.\\d+)?)?)?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Numbers that form no real day, such as month 13, give no date.
    if (!d.isValid())
        return std::nullopt;
    return d;
}

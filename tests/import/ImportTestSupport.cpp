/*
 * Builds spreadsheet files and reads memory figures for the import tests. WriteXlsx writes a
 * workbook through libxlsxwriter, and MakeDate1904 rewrites such a file so its workbook uses the
 * 1904 date system. WriteXls assembles a legacy binary workbook by hand inside a compound file
 * holding a single stream. WriteSheetXml writes a package whose sheet XML is a head, a body
 * repeated any number of times and a tail, streamed as precompressed pieces so a huge sheet never
 * sits in memory. PeakRssKbSinceLast and RssKb read figures from /proc/self/status, and failed
 * checks return from the helper and fail the running test.
 */
#include "ImportTestSupport.h"
#include <QFile>
#include <QHash>
#include <QTest>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <xlsxwriter.h>
#include <zlib.h>

void WriteXlsx(const QString &path, const QList<XSheet> &sheets, bool inlineStrings)
{
    // Constant memory mode makes libxlsxwriter write strings inline instead of into a shared
    // string table, which is what inlineStrings asks for.
    lxw_workbook_options options = {};
    options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    QVERIFY(book);
    // One format is kept per distinct number-format text; it is made on first use and reused by
    // later cells with the same text.
    QHash<QString, lxw_format *> formats;
    for (const XSheet &s : sheets) {
        lxw_worksheet *sheet = workbook_add_worksheet(book, s.name.toUtf8().constData());
        for (int r = 0; r < s.rows.size(); ++r)
            for (int c = 0; c < s.rows[r].size(); ++c) {
                const XCell &x = s.rows[r][c];
                switch (x.kind) {
                // Empty cells are skipped, so they produce no cell element at all.
                case XCell::Empty: break;
                case XCell::Str: worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), x.text.toUtf8().constData(), nullptr); break;
                case XCell::Num: worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), x.number, nullptr); break;
                case XCell::Fmt: {
                    lxw_format *&f = formats[x.text];
                    if (!f) {
                        f = workbook_add_format(book);
                        format_set_num_format(f, x.text.toUtf8().constData());
                    }
                    worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), x.number, f);
                    break;
                }
                }
            }
    }
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);
}

void MakeDate1904(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    QList<QPair<QByteArray, QByteArray>> parts;
    unzFile in = unzOpen64(name.constData());
    QVERIFY(in);
    // Every member is read whole into memory so the archive can be written again from scratch
    // under the same name.
    for (int rc = unzGoToFirstFile(in); rc == UNZ_OK; rc = unzGoToNextFile(in)) {
        char fileName[512];
        unz_file_info64 info;
        QCOMPARE(unzGetCurrentFileInfo64(in, &info, fileName, sizeof fileName, nullptr, 0, nullptr, 0), UNZ_OK);
        // The buffer is sized from the uncompressed size, and the read must return exactly that
        // many bytes.
        QByteArray data(qsizetype(info.uncompressed_size), '\0');
        QCOMPARE(unzOpenCurrentFile(in), UNZ_OK);
        QCOMPARE(unzReadCurrentFile(in, data.data(), unsigned(data.size())), int(data.size()));
        unzCloseCurrentFile(in);
        parts.append({QByteArray(fileName), data});
    }
    unzClose(in);
    bool patched = false;
    for (auto &p : parts)
        if (p.first == "xl/workbook.xml") {
            // The patch needs a workbookPr element that already carries an attribute, because the
            // matched text includes the trailing space; a workbook without one fails here.
            QVERIFY(p.second.contains("<workbookPr "));
            p.second.replace("<workbookPr ", "<workbookPr date1904=\"1\" ");
            patched = true;
        }
    QVERIFY(patched);
    // APPEND_STATUS_CREATE replaces the old archive, and the members are written back in their
    // original order at the default compression level.
    zipFile out = zipOpen64(name.constData(), APPEND_STATUS_CREATE);
    QVERIFY(out);
    for (const auto &p : parts) {
        QCOMPARE(zipOpenNewFileInZip64(out, p.first.constData(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION, 0),
                 ZIP_OK);
        QCOMPARE(zipWriteInFileInZip(out, p.second.constData(), unsigned(p.second.size())), ZIP_OK);
        zipCloseFileInZip(out);
    }
    QCOMPARE(zipClose(out, nullptr), ZIP_OK);
}

namespace {
// Values are written low byte first, and put32 writes the low half first, so put32 of 0x12345678
// gives the bytes 78 56 34 12.
void put16(QByteArray &b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); }
void put32(QByteArray &b, quint32 v) { put16(b, quint16(v & 0xffff)); put16(b, quint16(v >> 16)); }
// A record is its 16-bit type, its 16-bit body length and the body; the length is cast to 16 bits,
// so a body must stay under 65536 bytes.
void record(QByteArray &b, quint16 type, const QByteArray &data)
{
    put16(b, type);
    put16(b, quint16(data.size()));
    b.append(data);
}
// Each QChar becomes two bytes, low byte first, with no terminator.
QByteArray utf16(const QString &s)
{
    QByteArray b;
    for (QChar c : s)
        put16(b, c.unicode());
    return b;
}
// WriteXls passes one kind for the globals part and another for each sheet; the other fields are
// the same every time.
QByteArray bof(quint16 kind)
{
    QByteArray d;
    put16(d, 0x0600);
    put16(d, kind);
    put16(d, 0x0DBB);
    put16(d, 0x07CC);
    put32(d, 0);
    put32(d, 0x06);
    return d;
}
// Each format record body is 20 bytes. WriteXls adds two of them, and cells refer to them by
// position, 0 or 1.
QByteArray xf(quint16 format)
{
    QByteArray d;
    put16(d, 0);      // font
    put16(d, format);
    put16(d, 0x0001); // locked, a cell XF
    d.append(QByteArray(14, '\0'));
    return d;
}
}

void WriteXls(const QString &path, const QList<XSheet> &sheets, bool date1904)
{
    // sst collects each distinct text once, and string cells refer to it by index.
    QStringList sst;
    QByteArray globalsHead;
    // The globals part starts here; the string table and the sheet entries are added after the
    // sheets are built, because the entries need the sheets' sizes.
    record(globalsHead, 0x0809, bof(0x0005));
    { QByteArray d; put16(d, 1200); record(globalsHead, 0x0042, d); }        // CODEPAGE: UTF-16
    { QByteArray d; put16(d, date1904 ? 1 : 0); record(globalsHead, 0x0022, d); } // DATEMODE
    record(globalsHead, 0x00E0, xf(0));
    record(globalsHead, 0x00E0, xf(14));

    QList<QByteArray> sheetStreams;
    for (const XSheet &s : sheets) {
        QByteArray b;
        record(b, 0x0809, bof(0x0010));
        int cols = 0;
        // The dimensions record spans the row count and the width of the widest row.
        for (const auto &r : s.rows)
            cols = std::max(cols, int(r.size()));
        { QByteArray d; put32(d, 0); put32(d, quint32(s.rows.size())); put16(d, 0); put16(d, quint16(cols)); put16(d, 0); record(b, 0x0200, d); }
        for (int r = 0; r < s.rows.size(); ++r)
            for (int c = 0; c < s.rows[r].size(); ++c) {
                const XCell &x = s.rows[r][c];
                QByteArray d;
                put16(d, quint16(r));
                put16(d, quint16(c));
                if (x.kind == XCell::Str) {
                    put16(d, 0);
                    // Rows holding "a", "b", "a" get indices 0, 1, 0 and a two-entry table.
                    int i = int(sst.indexOf(x.text));
                    if (i < 0) {
                        i = int(sst.size());
                        sst << x.text;
                    }
                    put32(d, quint32(i));
                    record(b, 0x00FD, d);
                } else if (x.kind != XCell::Empty) {
                    // Fmt cells use the second format record whatever format text they carry, and
                    // plain numbers use the first; the double's 8 bytes are copied as they are
                    // held in memory.
                    put16(d, x.kind == XCell::Fmt ? 1 : 0);
                    d.append(reinterpret_cast<const char *>(&x.number), 8);
                    record(b, 0x0203, d);
                }
            }
        record(b, 0x000A, {});
        sheetStreams << b;
    }
    QByteArray sstRec;
    // Both counts are written as the number of distinct texts.
    put32(sstRec, quint32(sst.size()));
    put32(sstRec, quint32(sst.size()));
    for (const QString &t : std::as_const(sst)) {
        put16(sstRec, quint16(t.size()));
        // Each string is its length in characters, a flag byte, then its UTF-16 code units.
        sstRec.append(char(1));
        sstRec.append(utf16(t));
    }
    // The whole string table must fit in one record, because nothing here splits it.
    QVERIFY(sstRec.size() < 8224);
    record(globalsHead, 0x00FC, sstRec);

    // The sheet entries point at the sheets' offsets in the stream.
    int boundLen = 0;
    // Each sheet entry takes 4 header bytes, a 4-byte offset, 2 flag bytes, a length byte, a flag
    // byte and the UTF-16 name, so "Sheet1" takes 4+4+2+2+12 = 24.
    for (const XSheet &s : sheets)
        boundLen += 4 + 4 + 2 + 2 + int(s.name.size()) * 2;
    // The first sheet starts after the globals, all the sheet entries and the 4-byte end record
    // written after them.
    quint32 offset = quint32(globalsHead.size() + boundLen + 4);
    QByteArray stream = globalsHead;
    for (int i = 0; i < sheets.size(); ++i) {
        QByteArray d;
        put32(d, offset);
        put16(d, 0);
        d.append(char(sheets[i].name.size()));
        d.append(char(1));
        d.append(utf16(sheets[i].name));
        record(stream, 0x0085, d);
        offset += quint32(sheetStreams[i].size());
    }
    record(stream, 0x000A, {});
    for (const QByteArray &b : std::as_const(sheetStreams))
        stream += b;
    // The stream is padded to at least the 4096-byte mini stream cutoff set in the header, so it
    // lives in ordinary sectors, and then to a whole number of 512-byte sectors.
    if (stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    const int dataSectors = int((stream.size() + 511) / 512);
    stream.append(QByteArray(dataSectors * 512 - stream.size(), '\0'));
    // One FAT sector holds 128 four-byte entries, which must cover the FAT sector, the directory
    // sector and all the data sectors.
    QVERIFY(dataSectors + 2 <= 128); // one FAT sector

    const quint32 endOfChain = 0xFFFFFFFE, freeSect = 0xFFFFFFFF, noStream = 0xFFFFFFFF;
    // The header is 512 bytes: the fields below plus 109 FAT location slots, of which only the
    // first is used.
    QByteArray header;
    header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(QByteArray(16, '\0'));
    put16(header, 0x003E);
    put16(header, 0x0003);
    put16(header, 0xFFFE);
    put16(header, 9);
    put16(header, 6);
    header.append(QByteArray(6, '\0'));
    put32(header, 0);          // directory sectors (version 3)
    put32(header, 1);          // FAT sectors
    put32(header, 1);          // first directory sector
    put32(header, 0);
    put32(header, 4096);       // mini stream cutoff
    put32(header, endOfChain); // no mini FAT
    put32(header, 0);
    put32(header, endOfChain); // no DIFAT sectors
    put32(header, 0);
    put32(header, 0);          // the FAT is sector 0
    for (int i = 1; i < 109; ++i)
        put32(header, freeSect);

    // Sectors are numbered from 0 after the header: sector 0 is the FAT, sector 1 the directory,
    // and the stream runs from sector 2, each entry naming the next sector. With 8 data sectors,
    // entries 2 to 8 point to 3 to 9 and entry 9 ends the chain.
    QByteArray fat;
    put32(fat, 0xFFFFFFFD);
    put32(fat, endOfChain);
    for (int i = 0; i < dataSectors; ++i)
        put32(fat, i + 1 == dataSectors ? endOfChain : quint32(3 + i));
    while (fat.size() < 512)
        put32(fat, freeSect);

    // Each directory entry is 128 bytes: the name padded to 64 bytes, its byte length including
    // the terminator, type, colour, two sibling links, the child link, 36 zero bytes, the start
    // sector, the size and a zero high size.
    auto entry = [&](const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e = utf16(name);
        e.append(QByteArray(64 - e.size(), '\0'));
        put16(e, name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
        e.append(char(type));
        e.append(char(1)); // black
        put32(e, noStream);
        put32(e, noStream);
        put32(e, child);
        e.append(QByteArray(16 + 4 + 16, '\0'));
        put32(e, start);
        put32(e, size);
        put32(e, 0);
        return e;
    };
    // The root's only child is the workbook entry, and two empty entries fill the directory sector
    // to 512 bytes.
    QByteArray dir = entry(QStringLiteral("Root Entry"), 5, 1, endOfChain, 0);
    dir += entry(QStringLiteral("Workbook"), 2, noStream, 2, quint32(dataSectors * 512));
    dir += entry(QString(), 0, noStream, 0, 0);
    dir += entry(QString(), 0, noStream, 0, 0);

    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Header, FAT, directory and stream are written in sector order.
    f.write(header + fat + dir + stream);
}

namespace {
// Raw deflate of data ending with a full flush (more may follow) or the final block.
QByteArray deflatePiece(const QByteArray &data, bool last)
{
    // Window bits of -15 give raw deflate with no zlib wrapper, so the pieces can be joined into
    // one zip entry; a full flush ends each piece on a byte boundary with an empty dictionary, so
    // the same piece can be repeated.
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // The bound plus 64 bytes leaves room for the flush or finish marker within a single deflate
    // call.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size())) + 64), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// Returns the first number after the named field in /proc/self/status, so "VmRSS:   20480 kB"
// gives 20480; it returns -1 when the file cannot be opened or no line starts with the field.
long statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}
}

void WriteSheetXml(const QString &path, const QByteArray &head, const QByteArray &body, qint64 times, const QByteArray &tail)
{
    zipFile out = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    QVERIFY(out);
    auto put = [out](const char *name, const QByteArray &data) {
        QCOMPARE(zipOpenNewFileInZip(out, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
        QCOMPARE(zipWriteInFileInZip(out, data.constData(), unsigned(data.size())), ZIP_OK);
        QCOMPARE(zipCloseFileInZip(out), ZIP_OK);
    };
    // The package holds only the workbook, its relationships and the one sheet they point to.
    put("xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                           "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    put("xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                                      "Target=\"worksheets/sheet1.xml\"/></Relationships>");
    // The sheet goes in as raw deflate pieces, its size and check sum told at the end.
    const QByteArray headZ = deflatePiece(head, false), bodyZ = deflatePiece(body, false), tailZ = deflatePiece(tail, true);
    // The CRC of the full sheet is built without ever holding it: with times = 3, the head's CRC
    // is combined with the body's CRC three times and then with the tail's.
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(head.constData()), uInt(head.size()));
    const uLong bodyCrc = crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()));
    for (qint64 i = 0; i < times; ++i)
        crc = crc32_combine(crc, bodyCrc, z_off_t(body.size()));
    crc = crc32_combine(crc, crc32(0, reinterpret_cast<const Bytef *>(tail.constData()), uInt(tail.size())), z_off_t(tail.size()));
    // The uncompressed size is counted the same way, as head plus body times the repeat count plus
    // tail.
    const qint64 size = head.size() + body.size() * times + tail.size();
    // The raw flag tells minizip the data is already deflated, and zip64 is asked for only once
    // the size reaches 0xffffffff.
    QCOMPARE(zipOpenNewFileInZip2_64(out, "xl/worksheets/sheet1.xml", nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1,
                                     size >= 0xffffffffLL),
             ZIP_OK);
    QCOMPARE(zipWriteInFileInZip(out, headZ.constData(), unsigned(headZ.size())), ZIP_OK);
    for (qint64 i = 0; i < times; ++i)
        QCOMPARE(zipWriteInFileInZip(out, bodyZ.constData(), unsigned(bodyZ.size())), ZIP_OK);
    QCOMPARE(zipWriteInFileInZip(out, tailZ.constData(), unsigned(tailZ.size())), ZIP_OK);
    // The size and CRC are given here because the entry was written raw, with no uncompressed data
    // passing through minizip.
    QCOMPARE(zipCloseFileInZipRaw64(out, ZPOS64_T(size), crc), ZIP_OK);
    QCOMPARE(zipClose(out, nullptr), ZIP_OK);
}

long PeakRssKbSinceLast()
{
    // VmHWM is the peak resident size since the process started or the peak was last reset, and -1
    // comes back where it cannot be read.
    const long peak = statusKb("VmHWM:");
    // Writing 5 resets the peak to what the process holds now.
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    // If clear_refs cannot be opened the peak is not reset, and the next call reports a peak that
    // may come from before this one.
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    return peak;
}

// VmRSS is the resident size at the moment of the call, in kB, or -1 where it cannot be read.
long RssKb() { return statusKb("VmRSS:"); }

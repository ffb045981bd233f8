#include "FbzStream.h"
#include "AppError.h"
#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <limits>
#include <thread>
#include <vector>
#include <zlib.h>

namespace FbzStream {

namespace {
constexpr qint64 Chunk = 1 << 20;

void writeAll(QIODevice &out, const char *data, qint64 n)
{
    if (n > 0 && out.write(data, n) != n)
        throw AppError(QStringLiteral("写入文件失败：") + out.errorString());
}
}

namespace {
constexpr int Window = 1 << 15; // what deflate looks back on

// One block of the input deflated on its own, primed with the window before it, so it joins
// the blocks before and after into one stream: ends on a byte boundary, the last one finishes.
struct Block
{
    QByteArray data;   // the input, the window before it first
    int primed = 0;    // bytes of window at the start of data
    bool last = false;
    QByteArray packed;
    uLong adler = 1;
    bool failed = false;

    void deflateIt(int level)
    {
        z_stream z{};
        if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            failed = true;
            return;
        }
        const qsizetype n = data.size() - primed;
        if (primed > 0)
            deflateSetDictionary(&z, reinterpret_cast<const Bytef *>(data.constData()), uInt(primed));
        packed.resize(qsizetype(deflateBound(&z, uLong(n))) + 16);
        z.next_in = reinterpret_cast<Bytef *>(data.data() + primed);
        z.avail_in = uInt(n);
        z.next_out = reinterpret_cast<Bytef *>(packed.data());
        z.avail_out = uInt(packed.size());
        const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        failed = (last ? rc != Z_STREAM_END : rc != Z_OK) || z.avail_in != 0;
        packed.resize(qsizetype(z.total_out));
        deflateEnd(&z);
        adler = adler32(1, reinterpret_cast<const Bytef *>(data.constData() + primed), uInt(n));
    }
};
}

void Compress(QIODevice &in, qint64 size, QIODevice &out, int level, const Progress &progress)
{
    if (size < 0 || size > std::numeric_limits<qint32>::max())
        throw AppError(QStringLiteral("数据库文件过大，不能压缩备份。"));
    if (level < 0 || level > 9)
        level = 6;
    char head[6];
    qToLittleEndian<qint32>(qint32(size), head);
    // The zlib header deflateInit would write for this level.
    const int flags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    int zhead = (0x78 << 8) | (flags << 6);
    zhead += 31 - zhead % 31;
    head[4] = char(zhead >> 8);
    head[5] = char(zhead & 0xff);
    writeAll(out, head, 6);

    // Two blocks at a time are deflated, one on a thread of its own, while this thread reads and
    // writes: the backup takes about the time of reading plus half the deflating.
    const unsigned lanes = std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
    QByteArray window; // the last bytes read
    uLong adler = 1;
    qint64 done = 0;
    bool finished = false;
    while (!finished) {
        std::vector<Block> blocks;
        for (unsigned i = 0; i < lanes && !finished; ++i) {
            Block b;
            const qint64 want = qMin(Chunk, size - done);
            b.primed = int(window.size());
            b.data = window;
            b.data.resize(b.primed + want);
            const qint64 got = want > 0 ? in.read(b.data.data() + b.primed, want) : 0;
            if (got != want)
                throw AppError(QStringLiteral("读取数据库文件失败。")); // shorter than it was
            done += got;
            b.last = finished = done == size;
            window = b.data.right(Window);
            blocks.push_back(std::move(b));
        }
        std::vector<std::thread> helpers;
        for (size_t i = 1; i < blocks.size(); ++i)
            helpers.emplace_back([&blocks, i, level] { blocks[i].deflateIt(level); });
        blocks[0].deflateIt(level);
        for (std::thread &t : helpers)
            t.join();
        for (const Block &b : blocks) {
            if (b.failed)
                throw AppError(QStringLiteral("压缩数据失败。"));
            writeAll(out, b.packed.constData(), b.packed.size());
            adler = adler32_combine(adler, b.adler, z_off_t(b.data.size() - b.primed));
        }
        if (progress)
            progress(done, size);
    }
    char tail[4];
    qToBigEndian<quint32>(quint32(adler), tail);
    writeAll(out, tail, 4);
}

qint64 Decompress(QIODevice &in, QIODevice *out, const Progress &progress)
{
    const qint64 packed = in.size();
    char head[4];
    if (in.read(head, 4) != 4)
        throw AppError(Damaged);
    const qint64 size = qFromLittleEndian<qint32>(head);
    if (size < 0)
        throw AppError(Damaged);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw AppError(Damaged);
    QByteArray src(Chunk, Qt::Uninitialized), dst(Chunk, Qt::Uninitialized);
    qint64 written = 0;
    int rc = Z_OK;
    try {
        while (rc != Z_STREAM_END) {
            const qint64 got = in.read(src.data(), Chunk);
            if (got < 0)
                throw AppError(in.errorString());
            if (got == 0)
                throw AppError(Damaged); // ended before the stream did
            z.next_in = reinterpret_cast<Bytef *>(src.data());
            z.avail_in = uInt(got);
            // Until the input is used up and no output is pending (Z_BUF_ERROR: nothing to do).
            do {
                z.next_out = reinterpret_cast<Bytef *>(dst.data());
                z.avail_out = uInt(Chunk);
                rc = inflate(&z, Z_NO_FLUSH);
                if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                    throw AppError(Damaged);
                const qint64 n = Chunk - z.avail_out;
                written += n;
                if (written > size)
                    throw AppError(Damaged);
                if (out)
                    writeAll(*out, dst.constData(), n);
            } while (rc == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
            if (progress)
                progress(in.pos(), packed);
        }
        // Nothing may follow the stream, and it must give exactly the stored length.
        if (z.avail_in > 0 || !in.atEnd() || written != size)
            throw AppError(Damaged);
    } catch (...) {
        inflateEnd(&z);
        throw;
    }
    inflateEnd(&z);
    return size;
}

}

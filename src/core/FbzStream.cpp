#include "FbzStream.h"
#include "AppError.h"
#include <QIODevice>
#include <QtEndian>
#include <limits>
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

void Compress(QIODevice &in, qint64 size, QIODevice &out, int level, const Progress &progress)
{
    if (size < 0 || size > std::numeric_limits<qint32>::max())
        throw AppError(QStringLiteral("数据库文件过大，不能压缩备份。"));
    char head[4];
    qToLittleEndian<qint32>(qint32(size), head);
    writeAll(out, head, 4);
    z_stream z{};
    if (deflateInit(&z, level) != Z_OK)
        throw AppError(QStringLiteral("压缩数据失败。"));
    QByteArray src(Chunk, Qt::Uninitialized), dst(Chunk, Qt::Uninitialized);
    qint64 done = 0;
    try {
        int flush = Z_NO_FLUSH;
        do {
            const qint64 want = qMin(Chunk, size - done);
            const qint64 got = want > 0 ? in.read(src.data(), want) : 0;
            if (got != want)
                throw AppError(QStringLiteral("读取数据库文件失败。")); // shorter than it was
            done += got;
            flush = done == size ? Z_FINISH : Z_NO_FLUSH;
            z.next_in = reinterpret_cast<Bytef *>(src.data());
            z.avail_in = uInt(got);
            do {
                z.next_out = reinterpret_cast<Bytef *>(dst.data());
                z.avail_out = uInt(Chunk);
                if (deflate(&z, flush) == Z_STREAM_ERROR)
                    throw AppError(QStringLiteral("压缩数据失败。"));
                writeAll(out, dst.constData(), Chunk - z.avail_out);
            } while (z.avail_out == 0);
            if (progress)
                progress(done, size);
        } while (flush != Z_FINISH);
    } catch (...) {
        deflateEnd(&z);
        throw;
    }
    deflateEnd(&z);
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

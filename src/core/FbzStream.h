#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

class QIODevice;

// The backup layout: the length of the database as a signed 32-bit little-endian number, then
// the database as one zlib stream. Streamed in chunks, so a large set never sits in memory.
// Failures raise AppError.
namespace FbzStream {
using Progress = std::function<void(qint64 done, qint64 total)>;

inline const QString Damaged = QStringLiteral("备份文件已损坏或不是本软件的备份文件。");

// Reads `size` bytes from in and writes the layout to out, deflating on two threads (blocks
// primed with the bytes before them, so the stream is one stream as any inflate reads it).
// 2 GiB or more does not fit the length.
void Compress(QIODevice &in, qint64 size, QIODevice &out, int level = 9, const Progress &progress = {});
// Inflates the whole layout from in, writing the database to out (nullptr: only checks). Exactly
// the stored length from one complete stream with nothing after it; returns that length.
// Progress counts the bytes read of in against its size.
qint64 Decompress(QIODevice &in, QIODevice *out, const Progress &progress = {});
}

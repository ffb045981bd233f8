/*
 * Makes backups of a live account set in two ways. The first copies the main file under backup
 * mode, fixes the copy with nbackup and compresses it into a file, which is then filed under a
 * numbered name with old files pruned. The second streams the main file under backup mode straight
 * into the backup layout as stored blocks. BackupMode brackets both ways, and FileSource and
 * LockedSource hand the bytes to a download in the order of next() calls.
 */
#include "ServerBackup.h"
#include "core/AppError.h"
#include "core/FbzStream.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtEndian>
#include <QDateTime>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <limits>
#include <zlib.h>

namespace {
// Backups hold a whole account set, so only the owning user may read or write them.
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Runs the tool and waits for it to finish. Both output channels are merged so the error text
// carries whatever the tool printed, and a crash or a nonzero exit code both raise AppError.
void runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Only the start has a limit of 30 seconds; the run itself may take as long as it needs.
    if (!p.waitForStarted(30000))
        throw AppError(QStringLiteral("不能启动备份程序：") + program);
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw AppError(QStringLiteral("备份失败：") + QString::fromLocal8Bit(p.readAll()).trimmed());
}

// Puts the set into backup mode for the object's life: its main file holds still meanwhile.
class BackupMode
{
public:
    // Opens its own connection to the set with the configured user and turns backup mode on. If
    // either step throws, no object exists and nothing needs ending.
    BackupMode(const ServerConfig &c, const QString &setPath) : m_con(QStringLiteral("server-backup"))
    {
        m_con.setParams(c.params(setPath));
        m_con.open();
        m_con.exec(QStringLiteral("ALTER DATABASE BEGIN BACKUP"));
    }
    ~BackupMode()
    {
        // A destructor must not throw, so a failure to end backup mode here is dropped; callers
        // that need to know call end() themselves.
        try {
            end();
        } catch (const std::exception &) {
        }
    }
    void end()
    {
        // Runs at most once, so an explicit end() and the destructor never both send END BACKUP.
        // The flag is set before the statement, so a failing statement is not retried.
        if (m_ended)
            return;
        m_ended = true;
        m_con.exec(QStringLiteral("ALTER DATABASE END BACKUP"));
        m_con.close();
    }

private:
    DbConnection m_con;
    bool m_ended = false;
};

// Copies the set's file while the database is in backup mode.
void copyLocked(const ServerConfig &c, const QString &setPath, const QString &copy)
{
    // END BACKUP is called explicitly after a good copy so its error reaches the caller. When the
    // copy throws, the destructor ends backup mode quietly and the copy error is what propagates.
    BackupMode locked(c, setPath);
    // QFile::copy does not overwrite an existing file, so an old copy is removed first.
    QFile::remove(copy);
    if (!QFile::copy(setPath, copy))
        throw AppError(QStringLiteral("备份失败：不能复制账套文件。"));
    locked.end();
}

class FileSource : public DownloadSource
{
public:
    explicit FileSource(const QString &path) : m_file(path)
    {
        // A file that cannot be opened is removed here, since no destructor runs for an object
        // whose constructor threw.
        if (!m_file.open(QIODevice::ReadOnly)) {
            QFile::remove(path);
            throw AppError(QStringLiteral("备份失败。"));
        }
    }
    // The file is removed when the source goes, whether the download finished or not.
    ~FileSource() override
    {
        m_file.close();
        m_file.remove();
    }
    qint64 size() const override { return m_file.size(); }
    QByteArray next(qint64 max) override { return m_file.read(max); }

private:
    QFile m_file;
};

// The backup layout around the database as it is: length, zlib header, stored blocks of at most
// 65535 bytes, Adler-32.
class LockedSource : public DownloadSource
{
public:
    // Member order counts: m_lock is declared before m_file, so backup mode is on before the main
    // file is opened and ends only after the file is closed.
    LockedSource(const ServerConfig &c, const QString &setPath) : m_lock(c, setPath), m_file(setPath)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("备份失败：不能读取账套文件。"));
        m_dbSize = m_file.size();
        // The length prefix is a 32-bit value, hence the second bound next to the configured
        // limit.
        if (m_dbSize > c.maxBackupBytes || m_dbSize > std::numeric_limits<qint32>::max())
            throw AppError(QStringLiteral("账套过大，超过服务器设置的备份大小上限。"));
        // There is at least one block, so an empty file still yields one final empty block. For
        // 100000 bytes: blocks = (100000 + 65534) / 65535 = 2, and size = 4 + 2 + 100000 + 2·5 + 4
        // = 100020.
        const qint64 blocks = qMax<qint64>(1, (m_dbSize + Block - 1) / Block);
        m_size = 4 + 2 + m_dbSize + 5 * blocks + 4;
        char head[6];
        // The database length goes first, little-endian, ahead of the zlib stream.
        qToLittleEndian<qint32>(qint32(m_dbSize), head);
        head[4] = 0x78; // deflate, 32 KiB window
        head[5] = 0x01; // no dictionary, header check
        m_pending = QByteArray(head, 6);
    }
    qint64 size() const override { return m_size; }

    QByteArray next(qint64 max) override
    {
        // Blocks are appended only until enough bytes wait or the last block is written, so at
        // most about one block beyond the request is read ahead.
        while (m_pending.size() - m_taken < max && !m_finished)
            appendBlock();
        const QByteArray out = m_pending.mid(m_taken, max);
        m_taken += out.size();
        // Consumed bytes are dropped only once more than 1 MiB has been taken, so the buffer is
        // not shifted on every call.
        if (m_taken > (1 << 20)) {
            m_pending.remove(0, m_taken);
            m_taken = 0;
        }
        return out;
    }

private:
    static constexpr qint64 Block = 65535;
    // Header page: the flags (16 bits) at offset 42; bits 10-11 the backup state.
    static constexpr qint64 FlagsHigh = 43;
    // Offset 43 holds the high byte of the little-endian flags, so the mask 0x0C covers bits 10-11
    // of the 16-bit field.
    static constexpr char BackupStateBits = 0x0C, Stalled = 0x04;

    void appendBlock()
    {
        // n is zero only for an empty file, where this single call writes the empty final block.
        const qint64 n = qMin(Block, m_dbSize - m_read);
        QByteArray data = n > 0 ? m_file.read(n) : QByteArray();
        if (data.size() != n)
            throw AppError(QStringLiteral("备份失败：读取账套文件不完整。"));
        // The flags byte lies in this block when 43 falls in [m_read, m_read + n), which with
        // 65535-byte blocks is the first block. Its backup state must read Stalled, which shows
        // backup mode is on. The state is then cleared in the bytes sent, not in the file.
        if (m_read <= FlagsHigh && FlagsHigh < m_read + n) {
            char &flags = data[FlagsHigh - m_read];
            if ((flags & BackupStateBits) != Stalled)
                throw AppError(QStringLiteral("备份失败：账套文件不在备份状态。"));
            flags = char(flags & ~BackupStateBits);
        }
        m_read += n;
        // The checksum covers the bytes as sent, after the flags change.
        m_adler = adler32(m_adler, reinterpret_cast<const Bytef *>(data.constData()), uInt(n));
        const bool last = m_read == m_dbSize;
        char head[5];
        // This is the stored block header: the final flag, then the length and its ones'
        // complement, both little-endian.
        head[0] = last ? 1 : 0;
        qToLittleEndian<quint16>(quint16(n), head + 1);
        qToLittleEndian<quint16>(quint16(~quint16(n)), head + 3);
        m_pending.append(head, 5).append(data);
        if (last) {
            char tail[4];
            // Adler-32 closes the zlib stream, big-endian.
            qToBigEndian<quint32>(quint32(m_adler), tail);
            m_pending.append(tail, 4);
            m_finished = true;
        }
    }

    BackupMode m_lock;
    QFile m_file;
    qint64 m_dbSize = 0, m_size = 0, m_read = 0, m_taken = 0;
    uLong m_adler = adler32(0, nullptr, 0);
    QByteArray m_pending;
    bool m_finished = false;
};
}

// The steps run in order: size check, locked copy, nbackup -F, a second size check, then
// compression into a new file. The temporary folder and the copy in it go when work leaves scope.
void MakeServerBackup(const ServerConfig &c, const QString &setPath, const QString &target, const QString &workDir, int level)
{
    QDir().mkpath(workDir);
    QTemporaryDir work(workDir + QStringLiteral("/bak-XXXXXX"));
    if (!work.isValid())
        throw AppError(QStringLiteral("不能建立备份临时目录：") + workDir);
    // This check comes before copying, so an oversized set is never copied at all; the fixed copy
    // is checked again below.
    if (QFileInfo(setPath).size() > c.maxBackupBytes)
        throw AppError(QStringLiteral("账套过大，超过服务器设置的备份大小上限。"));
    const QString fdb = work.filePath(QStringLiteral("set.fdb"));
    copyLocked(c, setPath, fdb);
    // The copy still carries the backup-mode mark of its source.
    runTool(c.nbackup, {QStringLiteral("-F"), fdb});

    QFile in(fdb);
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("备份失败：") + in.errorString());
    if (in.size() > c.maxBackupBytes)
        throw AppError(QStringLiteral("账套过大，超过服务器设置的备份大小上限。"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile out(target);
    // Any throw after this point removes the partly written target; dismiss() keeps it only after
    // a successful flush and close.
    auto drop = qScopeGuard([&] {
        out.close();
        out.remove();
    });
    // NewOnly refuses a target that already exists, so no earlier backup is overwritten.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !out.setPermissions(OwnerOnly))
        throw AppError(QStringLiteral("备份失败：") + out.errorString());
    FbzStream::Compress(in, in.size(), out, level);
    if (!out.flush())
        throw AppError(QStringLiteral("备份失败：") + out.errorString());
    out.close();
    drop.dismiss();
}

// made gets a second name in folder through link(), then its own name is removed. folder must end
// with '/' since names are appended to it.
QString StoreServerBackup(const QString &made, const QString &folder, const QString &name, int keep)
{
    const QString stamp = name + QLatin1Char('_') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    const QString stem = folder + stamp;
    // Numbers go on past the highest of this second still there: a name whose older file was
    // already pruned is never taken again, so the newest file always sorts last.
    int first = 1;
    // Matches stamp.fbz (number 1) and stamp_N.fbz. With stamp.fbz and stamp_3.fbz present, first
    // becomes 4 and the new file is stamp_4.fbz.
    const QRegularExpression sameSecond(QStringLiteral("^%1(?:_(\\d{1,3}))?\\.fbz$").arg(QRegularExpression::escape(stamp)));
    for (const QString &f : QDir(folder).entryList({stamp + QStringLiteral("*.fbz")}, QDir::Files))
        if (const auto m = sameSecond.match(f); m.hasMatch())
            first = std::max(first, (m.captured(1).isEmpty() ? 1 : m.captured(1).toInt()) + 1);
    QString target;
    for (int n = first;; ++n) {
        target = stem + (n == 1 ? QString() : QStringLiteral("_%1").arg(n)) + QStringLiteral(".fbz");
        // A second name of the file: never replaces one that exists.
        if (::link(QFile::encodeName(made).constData(), QFile::encodeName(target).constData()) == 0)
            break;
        // Only a taken name moves on to the next number; any other error, or reaching 999, raises
        // with the system's reason.
        if (errno != EEXIST || n >= 999)
            throw AppError(QStringLiteral("备份失败：不能保存备份文件（%1）。").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    // The content now lives under target; this drops only the work name.
    QFile::remove(made);
    if (keep <= 0)
        return target;
    const QRegularExpression ours(QStringLiteral("^%1_(\\d{14})(?:_(\\d{1,3}))?\\.fbz$").arg(QRegularExpression::escape(name)));
    QList<QPair<QString, QString>> found; // order key, file name
    for (const QString &f : QDir(folder).entryList({name + QStringLiteral("_*.fbz")}, QDir::Files)) {
        const auto m = ours.match(f);
        // The order key is the 14-digit stamp followed by the number padded to three digits. A
        // file without a number gets 000, so it sorts before its _2 sibling of the same second.
        if (m.hasMatch())
            found.append({m.captured(1) + QStringLiteral("%1").arg(m.captured(2).toInt(), 3, 10, QLatin1Char('0')), f});
    }
    std::sort(found.begin(), found.end());
    // Removes files from the oldest until keep are left; files not matching the pattern are never
    // counted or removed.
    for (qsizetype i = 0; i + keep < found.size(); ++i)
        QFile::remove(folder + found[i].second);
    return target;
}

// The source removes the file at path, also when the file cannot be opened.
std::unique_ptr<DownloadSource> BackupFileSource(const QString &path)
{
    return std::make_unique<FileSource>(path);
}

// Backup mode starts when this returns and lasts until the returned source is destroyed.
std::unique_ptr<DownloadSource> LockedSetSource(const ServerConfig &c, const QString &setPath)
{
    return std::make_unique<LockedSource>(c, setPath);
}

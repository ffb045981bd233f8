/*
 * Backs up and restores the current account set. WriteFbz streams a database into a QSaveFile, so
 * a partial backup never appears under the target name; BackupCurrent wraps it between
 * BeginMaintenance and EndMaintenance. RestoreCurrent unpacks or copies the source into a hidden
 * temporary file beside the current one, attaches to a second copy to check it, then holds the
 * connection closed, writes a safety backup of the current file and renames the temporary over it.
 * Failures reach the caller as AppError.
 */
#include "AccountBackup.h"
#include "AccountSets.h"
#include "SchemaUpgrade.h"
#include "UnitDm.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/FbzStream.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUuid>
#include <filesystem>
#include <limits>

namespace AccountBackup {
namespace {
constexpr qint64 Chunk = 1 << 20;

void report(const Progress &progress, qint64 done, qint64 total)
{
    if (progress)
        progress(done, total);
}

// Copies a file into out as it is, in chunks.
void copyInto(const QString &source, QIODevice &out, const Progress &progress)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(in.errorString());
    const qint64 total = in.size();
    QByteArray buf(Chunk, Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        const qint64 n = in.read(buf.data(), Chunk);
        if (n < 0)
            throw AppError(in.errorString());
        if (n == 0)
            break;
        // A short write counts as failure, so out never silently holds less than the source.
        if (out.write(buf.constData(), n) != n)
            throw AppError(out.errorString());
        done += n;
        report(progress, done, total);
    }
}

// Gives the checked file the current file's name in one step: the old file stays whole until
// the new one replaces it.
void replaceFile(const QString &temp, const QString &target)
{
    // The restored file takes the current file's permissions instead of the owner-only ones
    // QTemporaryFile gives its files.
    QFile::setPermissions(temp, QFile::permissions(target));
    AccountSets::SyncToDisk(temp);
    std::error_code ec;
    // std::filesystem::rename replaces an existing target, where QFile::rename would refuse; the
    // error-code form reports failure instead of throwing.
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(temp).toStdString()),
                            std::filesystem::path(QFile::encodeName(target).toStdString()), ec);
    if (ec)
        throw AppError(ReplaceFailed);
    AccountSets::SyncToDisk(QFileInfo(target).absolutePath());
}

// Canonical paths resolve links and dot segments, so two spellings of one existing file give the
// same key.
QString sameFileKey(const QString &path)
{
    const QFileInfo fi(path);
    return fi.exists() ? fi.canonicalFilePath() : fi.absoluteFilePath();
}
}

QString CurrentFile() { return AccountSets::LocalPath(G().CurDBName); }

QString BackupDir() { return ProgramDir() + QStringLiteral("Backup"); }

bool UsableFolder(QString &folder)
{
    folder = folder.trimmed();
    if (folder.isEmpty())
        folder = BackupDir();
    if (QDir(folder) == QDir(BackupDir()))
        QDir().mkpath(folder);
    return QFileInfo(folder).isDir();
}

// Examples: "a.FBZ" stays, "a.fdb" becomes "a.fbz", "a.bak" becomes "a.bak.fbz"; relative names
// resolve against the working folder.
QString BackupName(const QString &chosen)
{
    const QFileInfo fi(chosen.trimmed());
    const QString suffix = fi.suffix();
    QString base = fi.fileName();
    if (suffix.compare(QLatin1String("fbz"), Qt::CaseInsensitive) == 0)
        return fi.absoluteFilePath();
    if (suffix.compare(QLatin1String("fdb"), Qt::CaseInsensitive) == 0)
        base.chop(suffix.size() + 1);
    return QDir(fi.absolutePath()).filePath(base + QStringLiteral(".fbz"));
}

QString StampedName(const QString &folder, const QDateTime &at)
{
    return QDir(folder).filePath(at.toString(QStringLiteral("yyyy-MM-dd hh_mm_ss")) + QStringLiteral(".fbz"));
}

void WriteFbz(const QString &database, const QString &target, const Progress &progress, int level)
{
    QFile in(database);
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(BackupFailed + in.errorString());
    const qint64 total = in.size();
    // Example: a file of exactly 2147483648 bytes is one past the limit and refused before
    // anything is written.
    if (total > std::numeric_limits<qint32>::max())
        throw AppError(BackupFailed); // the length field cannot hold it
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw AppError(BackupFailed + out.errorString());
    try {
        FbzStream::Compress(in, total, out, level, progress);
        // Compress stops after total bytes, so bytes still left mean the stored length would not
        // match the file.
        if (!in.atEnd())
            throw AppError(QString()); // the file grew while being read
    } catch (const AppError &e) {
        out.cancelWriting();
        throw AppError(BackupFailed + e.message());
    }
    if (!out.commit())
        throw AppError(BackupFailed + out.errorString());
}

void ReadFbz(const QString &fbz, QIODevice &out, const Progress &progress)
{
    QFile in(fbz);
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(in.errorString());
    FbzStream::Decompress(in, &out, progress);
}

void CheckAccountSet(const QString &path)
{
    AccountSets::CheckAccountSetFile(AccountSets::LocalParams(path));
}

void BackupCurrent(Tdm &dm, const QString &target, const Progress &progress, int level)
{
    if (!dm.BeginMaintenance())
        throw AppError(CloseFailed);
    // The error is held so EndMaintenance reopens the attachments on success and failure alike,
    // and only then rethrown.
    std::exception_ptr failure;
    try {
        WriteFbz(CurrentFile(), target, progress, level);
    } catch (...) {
        failure = std::current_exception();
    }
    dm.EndMaintenance(true);
    if (failure)
        std::rethrow_exception(failure);
}

QString RestoreCurrent(Tdm &dm, const QString &source, const Progress &progress)
{
    const QString current = CurrentFile();
    const QFileInfo src(source);
    if (!src.isFile())
        throw AppError(SourceMissing);
    // Compared through sameFileKey, so "./x.FDB" or a link to the current file is refused too.
    if (sameFileKey(source) == sameFileKey(current))
        throw AppError(SourceIsCurrent);
    // One bar for two phases: unpacking reports against this combined total, and the safety backup
    // is shifted by the source's size, so with a 10 MB source and a 40 MB current file it runs
    // from 10 to 50.
    const qint64 total = src.size() + QFileInfo(current).size();

    // Unpacked or copied beside the account set, under a hidden name the next start clears away.
    const QFileInfo cur(current);
    // The XXXXXX part becomes a unique suffix; the same folder as the current file keeps the final
    // rename within one file system, and the name fits removeLeftovers' ".*.part" pattern.
    QTemporaryFile temp(cur.absolutePath() + QStringLiteral("/.") + cur.fileName() + QStringLiteral(".XXXXXX.part"));
    if (!temp.open())
        throw AppError(RestoreFailed + temp.errorString());
    try {
        const Progress first = [&](qint64 done, qint64) { report(progress, done, total); };
        if (src.suffix().compare(QLatin1String("fbz"), Qt::CaseInsensitive) == 0)
            ReadFbz(source, temp, first);
        else
            copyInto(source, temp, first);
        if (!temp.flush())
            throw AppError(temp.errorString());
        temp.close();
        // Attaching writes to a file's header: the check runs on a copy, so the restored file
        // is the backed-up one byte for byte.
        QTemporaryFile probe(cur.absolutePath() + QStringLiteral("/.") + cur.fileName() + QStringLiteral(".XXXXXX.part"));
        if (!probe.open())
            throw AppError(probe.errorString());
        copyInto(temp.fileName(), probe, {});
        if (!probe.flush())
            throw AppError(probe.errorString());
        probe.close();
        // probe is removed with its QTemporaryFile at the end of this block, whether the check
        // passed or not.
        CheckAccountSet(probe.fileName());
    } catch (const AppError &e) {
        throw AppError(RestoreFailed + e.message());
    }

    // The connection is held closed only after the source passed its check, so a bad source never
    // interrupts work.
    if (!dm.BeginMaintenance())
        throw AppError(ReplaceFailed);
    try {
        QDir().mkpath(BackupDir());
        const QString safety = QDir(BackupDir()).filePath(
            QStringLiteral("恢复前_%1_%2.fbz").arg(G().CurDBName, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh_mm_ss"))));
        const qint64 before = src.size();
        try {
            WriteFbz(current, safety, [&](qint64 done, qint64) { report(progress, before + done, total); }, SafetyLevel);
        } catch (const AppError &e) {
            throw AppError(RestoreFailed + QStringLiteral("当前账套无法先行备份：") + e.message());
        }
        replaceFile(temp.fileName(), current);
        // The temporary name no longer exists after the rename, so the destructor is kept from
        // removing anything under it.
        temp.setAutoRemove(false);
        return safety;
    } catch (...) {
        try {
            dm.EndMaintenance(true);
        } catch (const std::exception &) {
            // the restore's own message says more; the next statement reports the connection
        }
        throw;
    }
}
}

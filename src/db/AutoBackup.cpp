/*
 * Makes, verifies, lists and prunes the automatic backups of the current account set, and tracks
 * hand-made backups that passed the same check. Run sweeps leftovers, writes the backup under a
 * name ending ".unverified", unpacks it into a hidden ".part" file beside the set file for the
 * engine to read, and only then renames it to the name FileName builds. Verified, LastVerified and
 * DueAtStart recognise backups only by that name, through StampOf. Hand-made backups are noted in
 * a SysSet.ini section instead, and LastBackupLine shows the later of the two.
 */
#include "AutoBackup.h"
#include "UnitDm.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>

namespace AutoBackup {
namespace {
const QString Prefix = QStringLiteral("自动备份_");
// The stamp has a fixed width, which StampOf relies on to tell this set's files from those of a
// set whose name starts the same.
const QString StampFormat = QStringLiteral("yyyy-MM-dd_HHmmss");
const QString Suffix = QStringLiteral(".fbz");
// The provisional name's ending: outside the pattern until verified.
const QString Unverified = QStringLiteral(".unverified");

// The hidden copy a verification unpacks beside the account set file.
QString partPattern(const QFileInfo &cur) { return QStringLiteral(".") + cur.fileName() + QStringLiteral(".XXXXXX.part"); }

// Unpacks the backup beside the account set and lets the engine attach and read it.
void verify(const QString &fbz, const AccountBackup::Progress &progress)
{
    // The temporary copy goes in the set file's folder, where RemoveLeftovers later looks for it
    // by the same pattern.
    const QFileInfo cur(AccountBackup::CurrentFile());
    // Hidden and ending in ".part": a start clears what a crash left behind.
    QTemporaryFile temp(cur.absolutePath() + QLatin1Char('/') + partPattern(cur));
    // Opening creates the file with the six X replaced by unique characters; QTemporaryFile
    // deletes it when verify returns or throws.
    if (!temp.open())
        throw AppError(temp.errorString());
    AccountBackup::ReadFbz(fbz, temp, progress);
    // Flushed and closed before the check, so the engine reads the complete file and not a handle
    // still held open here.
    if (!temp.flush())
        throw AppError(temp.errorString());
    temp.close();
    // Any AppError from unpacking or checking reaches the caller unchanged; Run and Check add
    // their own prefix or pass it on.
    AccountBackup::CheckAccountSet(temp.fileName());
}
}

Settings Current()
{
    Settings s;
    // Without a data module the defaults apply, both switches off.
    if (!dm)
        return s;
    const SysVars &v = dm->vars;
    // The switches need the local kind; the server kinds never back up automatically.
    const bool local = G().DBType == DbLocal;
    s.atExit = local && v.AutoBakExit == 1;
    s.atStart = local && v.AutoBakStart == 1;
    // Values below 1 are raised to 1: AutoBakKeep 0 still keeps the newest backup.
    s.keep = std::max(1, v.AutoBakKeep);
    s.warnDays = std::max(1, v.AutoBakWarnDays);
    s.folder = v.AutoDir.trimmed();
    return s;
}

QString FolderOf(const Settings &s)
{
    // A folder of only spaces counts as empty and falls back to the program's backup folder.
    const QString f = s.folder.trimmed();
    return f.isEmpty() ? AccountBackup::BackupDir() : f;
}

QString FileName(const QString &set, const QDateTime &at)
{
    return Prefix + set + QLatin1Char('_') + at.toString(StampFormat) + Suffix;
}

QDateTime StampOf(const QString &fileName, const QString &set)
{
    const QString head = Prefix + set + QLatin1Char('_');
    if (!fileName.startsWith(head) || !fileName.endsWith(Suffix))
        return {};
    // The text between "自动备份_<set>_" and ".fbz".
    const QString stamp = fileName.mid(head.size(), fileName.size() - head.size() - Suffix.size());
    // For set "00", a file of set "00_1" also starts with "自动备份_00_", but its middle is two
    // characters too long and is rejected here.
    if (stamp.size() != StampFormat.size())
        return {};
    return QDateTime::fromString(stamp, StampFormat);
}

QStringList Verified(const QString &folder, const QString &set)
{
    const QDir dir(folder);
    QList<QPair<QDateTime, QString>> found;
    // The glob takes every set's backups; StampOf keeps only this set's. Provisional files end in
    // ".unverified", not ".fbz", so they never count.
    for (const QString &name : dir.entryList({Prefix + QLatin1Char('*') + Suffix}, QDir::Files))
        if (const QDateTime at = StampOf(name, set); at.isValid())
            found.append({at, dir.filePath(name)});
    // Pairs sort by time first, so the list runs oldest to newest.
    std::sort(found.begin(), found.end());
    QStringList paths;
    for (const auto &f : std::as_const(found))
        paths << f.second;
    return paths;
}

QDateTime LastVerified(const QString &folder, const QString &set)
{
    const QStringList all = Verified(folder, set);
    // The last path is the newest.
    return all.isEmpty() ? QDateTime() : StampOf(QFileInfo(all.last()).fileName(), set);
}

bool DueAtStart(const Settings &s, const QString &set, const QDateTime &now)
{
    if (!s.atStart)
        return false;
    // Any verified backup with the same calendar date as now, whatever its time, makes the start
    // backup unnecessary.
    for (const QString &path : Verified(FolderOf(s), set))
        if (StampOf(QFileInfo(path).fileName(), set).date() == now.date())
            return false;
    return true;
}

void Check(const QString &fbz, const AccountBackup::Progress &progress)
{
    verify(fbz, progress);
}

namespace {
const QString ManualSection = QStringLiteral("CheckedBackup");
const QString ManualStamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

void Remember(const QString &set, const QString &file, const QDateTime &at)
{
    // Stored as "time|path" under the set's key; a later call replaces the earlier note.
    SysIni().writeString(ManualSection, set, at.toString(ManualStamp) + QLatin1Char('|') + file);
}

QDateTime LastManual(const QString &set)
{
    const QString entry = SysIni().readString(ManualSection, set, QString());
    // Everything after the first "|" is the path.
    const QString file = entry.section(QLatin1Char('|'), 1);
    // A noted backup whose file was deleted or moved no longer counts.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return {};
    return QDateTime::fromString(entry.section(QLatin1Char('|'), 0, 0), ManualStamp);
}

HomeLine LastBackupLine(const Settings &s, const QString &set, const QDateTime &now)
{
    QDateTime last = LastVerified(FolderOf(s), set);
    // The later of the newest automatic backup and the noted hand-made one.
    if (const QDateTime manual = LastManual(set); manual.isValid() && (!last.isValid() || manual > last))
        last = manual;
    const QString head = QStringLiteral("最近一次校验通过的备份：");
    // No backup at all counts as stale.
    if (!last.isValid())
        return {head + QStringLiteral("无"), true};
    // Stale past warnDays days in seconds: warnDays 3 gives 259200. The qint64 cast keeps a large
    // warnDays from overflowing int.
    return {head + last.toString(QStringLiteral("yyyy-MM-dd hh:mm")), last.secsTo(now) > qint64(s.warnDays) * 86400};
}

QStringList RemoveLeftovers(const Settings &s)
{
    QStringList removed;
    // Hidden adds hidden files to the listing; only names whose removal succeeded are reported.
    auto sweep = [&removed](const QDir &dir, const QRegularExpression &re, QDir::Filters hidden) {
        for (const QString &name : dir.entryList(QDir::Files | hidden))
            if (re.match(name).hasMatch() && QFile::remove(dir.filePath(name)))
                removed << dir.filePath(name);
    };
    // Anchored to the whole name and built once; it matches only
    // "自动备份_<set>_<stamp>.fbz.unverified" with a well-formed stamp.
    static const QRegularExpression unverified(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(Prefix) + QStringLiteral(".+_\\d{4}-\\d{2}-\\d{2}_\\d{6}") + QRegularExpression::escape(Suffix + Unverified)));
    sweep(QDir(FolderOf(s)), unverified, QDir::Filters());
    const QFileInfo cur(AccountBackup::CurrentFile());
    // Without a current set file there are no unpack copies to look for.
    if (!cur.fileName().isEmpty()) {
        // Escaping leaves the letters X untouched, so they can be swapped for the six characters
        // QTemporaryFile fills in.
        const QString pattern = QRegularExpression::escape(partPattern(cur)).replace(QStringLiteral("XXXXXX"), QStringLiteral("[A-Za-z0-9]{6}"));
        sweep(cur.absoluteDir(), QRegularExpression(QRegularExpression::anchoredPattern(pattern)), QDir::Hidden);
    }
    return removed;
}

Result Run(Tdm &dm, const Settings &s, const QDateTime &at, const AccountBackup::Progress &progress)
{
    // Clears what an earlier interrupted run left before writing again.
    RemoveLeftovers(s);
    QString folder = FolderOf(s);
    if (!AccountBackup::UsableFolder(folder))
        throw AppError(Failed + QStringLiteral("备份目录“%1”不存在，请在系统管理-系统设置窗口重新设置备份目录。").arg(QDir::toNativeSeparators(folder)));
    const QString set = G().CurDBName;
    const QString target = QDir(folder).filePath(FileName(set, at));
    // Two backups in the same second would share a name; the existing one is never overwritten.
    if (QFileInfo::exists(target))
        throw AppError(Failed + QStringLiteral("同名的备份文件已经存在：") + QDir::toNativeSeparators(target));
    const QString written = target + Unverified;

    // Writing takes most of the time, unpacking and reading the rest.
    auto part = [&progress](int from, int width) -> AccountBackup::Progress {
        return [&progress, from, width](qint64 done, qint64 total) {
            if (progress)
                progress(from + (total > 0 ? done * width / total : width), 1000);
        };
    };
    try {
        AccountBackup::BackupCurrent(dm, written, part(0, 700));
    } catch (const AppError &e) {
        // Every writer error gets the Failed prefix.
        throw AppError(Failed + e.message());
    }
    // The hook sees the file after writing and before the check.
    if (AfterWrite)
        AfterWrite(written);
    try {
        verify(written, part(700, 300));
    } catch (const AppError &e) {
        // A failed backup is deleted; pruning comes after, so no older backup has been touched.
        QFile::remove(written);
        throw AppError(VerifyFailed + e.message());
    }
    // Only a renamed file carries the verified name; if the rename fails the provisional file goes
    // too.
    if (!QFile::rename(written, target)) {
        QFile::remove(written);
        throw AppError(Failed + QStringLiteral("备份文件无法改名：") + QDir::toNativeSeparators(target));
    }

    // Oldest by the time in the name; the new one stays even when the clock was set back.
    Result r{target, {}};
    // The new backup is taken out of the list first, so it is never pruned even when its stamp
    // sorts before older ones.
    QStringList all = Verified(folder, set);
    all.removeAll(target);
    const qsizetype keepOld = std::max(1, s.keep) - 1;
    // Keeps the newest keep − 1 older ones: keep 7 with 9 older gives keepOld 6, and indices 0, 1
    // and 2 are removed.
    for (qsizetype i = 0; i + keepOld < all.size(); ++i)
        if (QFile::remove(all[i]))
            r.removed << all[i];
    return r;
}
}

#pragma once
#include "ServerConfig.h"
#include <QByteArray>
#include <memory>

// A consistent backup of a live account set: the database is put into backup mode (writes go to
// its delta file, the main file holds still), the main file is copied, backup mode ends, and the
// copy is fixed up into a database of its own (nbackup -F) and compressed into the backup layout
// at target, readable by its owner only. The work files go to workDir and are removed. Blocks;
// raises AppError.
void MakeServerBackup(const ServerConfig &c, const QString &setPath, const QString &target, const QString &workDir,
                      int level = 9);

// The "bak" backups of one account set in folder: name_<yyyyMMddhhmmss>[_n].fbz. A new one gets
// the first free name (never replacing another); afterwards all but the newest `keep` are removed
// (keep 0: none). Returns the new file's path.
QString StoreServerBackup(const QString &made, const QString &folder, const QString &name, int keep);

// The bytes of a "DBK" download, asked for in order.
class DownloadSource
{
public:
    virtual ~DownloadSource() = default;
    virtual qint64 size() const = 0;
    // The next up to max bytes (fewer only at the end); raises AppError.
    virtual QByteArray next(qint64 max) = 0;
};

// A finished backup file; removed when the source goes.
std::unique_ptr<DownloadSource> BackupFileSource(const QString &path);

// The live set itself: backup mode on while the source lives, its main file read straight into
// the backup layout as stored deflate blocks (so its length is known before the first byte), the
// backup-mode mark of the header page taken off on the way, as nbackup -F would. Raises AppError.
std::unique_ptr<DownloadSource> LockedSetSource(const ServerConfig &c, const QString &setPath);

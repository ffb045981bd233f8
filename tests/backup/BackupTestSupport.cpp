/*
 * Provides checks for the backup tests: the SHA-256 of a file, growing the data module's set with
 * goods rows, the set's checksum taken while no attachment is open, and a watcher over a progress
 * bar.
 */
#include "BackupTestSupport.h"
#include "TestSupport.h"
#include "db/AccountBackup.h"
#include "db/UnitDm.h"
#include <QCryptographicHash>
#include <QFile>
#include <QProgressBar>
#include <QTest>

QByteArray FileHash(const QString &path)
{
    QFile f(path);
    // An unreadable or missing file gives an empty result.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

void GrowAccountSet(int megabytes)
{
    // About 1,000 goods rows per megabyte; names vary so that the file does not compress to nothing.
    dm->fdCon->exec(QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN "
                                   "WHILE (i < %1) DO BEGIN "
                                   "INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPNOTE, SPOUTPRICE) VALUES ("
                                   "'G' || :i, '商品' || (:i * 7919), LPAD('', 500, UUID_TO_CHAR(GEN_UUID())), :i / 100.0); "
                                   "i = i + 1; END END")
                        .arg(megabytes * 1000));
}

QByteArray ClosedHash()
{
    // An empty result means maintenance could not begin.
    if (!dm->BeginMaintenance())
        return {};
    dm->EndMaintenance(false);
    return FileHash(AccountBackup::CurrentFile());
}

ProgressWatch::ProgressWatch(QProgressBar *bar, QWidget *label)
{
    // The lambda captures this, so the watch must outlive the bar's value changes.
    // shownWhileMoving stays true once the bar and label are both visible at any change.
    QObject::connect(bar, &QProgressBar::valueChanged, [this, bar, label](int v) {
        maxValue = std::max(maxValue, v);
        shownWhileMoving = shownWhileMoving || (bar->isVisible() && label->isVisible());
    });
}

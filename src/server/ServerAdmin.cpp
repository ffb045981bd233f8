/*
 * Administrative operations on the server's register and account-set files: creating the files,
 * listing, creating, importing, restoring and deleting account sets, managing subscribers with
 * their keys and Firebird users, and upgrading schemas. Each public function opens its own
 * short-lived Register connection, and opens set files through separate DbConnection objects as it
 * needs them. A subscriber key is base64 of space-separated words; KeyProblem validates it, and
 * storeKey turns it into a Firebird user that sees the register only through the MYSETS view.
 * grantSet then gives that user every object of the subscriber's sets. Imported or restored files
 * go through Staged, which copies and checks them before they are put in place.
 */
#include "ServerAdmin.h"
#include "ServerBackup.h"
#include "core/FbzStream.h"
#include "core/AppError.h"
#include "db/AccountSets.h"
#include "db/DbConnection.h"
#include "db/FolderClient.h"
#include "db/SchemaUpgrade.h"
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <QFileInfo>
#include <QDate>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

namespace ServerAdmin {

namespace {
// Opens the register file in its constructor and closes it in its destructor, so the attachment is
// dropped when the using function returns or throws.
struct Register
{
    explicit Register(const ServerConfig &c) : con(QStringLiteral("admin-register"))
    {
        con.setParams(c.params(c.registerPath()));
        con.open();
    }
    ~Register() { con.close(); }
    DbConnection con;
};

// Server-only objects of the register: which Firebird user each subscriber has, and the view
// through which such a user sees its own rows and nothing else.
void ensureSubscriberUsers(DbConnection &reg)
{
    // Only the view is looked for; the table and the view are created together below, so the
    // function can run repeatedly and creates nothing once the view exists.
    auto have = reg.exec(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'MYSETS'"));
    if (have.next() && have.value(0).toInt() > 0)
        return;
    // Maps a subscriber's IID to exactly one Firebird user; UNIQUE prevents two subscribers from
    // sharing a user.
    reg.exec(QStringLiteral("CREATE TABLE ZLCUSTOMUSER (IID INTEGER NOT NULL PRIMARY KEY, FBUSER VARCHAR(63) NOT NULL UNIQUE)"));
    // Filtering on CURRENT_USER means a subscriber's login sees only the MUTILDBTABLE rows whose
    // UID is its own IID.
    reg.exec(QStringLiteral("CREATE VIEW MYSETS (ID, DBPWD, DBNAME, DBDATE, DBNOTE) AS SELECT a.ID, a.DBPWD, a.DBNAME, a.DBDATE, a.DBNOTE "
                            "FROM MUTILDBTABLE a JOIN ZLCUSTOMUSER u ON u.IID = a.UID WHERE u.FBUSER = CURRENT_USER"));
}

// Key words: 4 host, 5 password, 6 the subscriber's own database user.
struct KeyUser { QString user, password; };
// KeyProblem demands at least six words, so after this check words[4] and words[5] exist. The user
// name is upper-cased, the form in which Firebird stores unquoted identifiers.
KeyUser keyUser(const QString &key)
{
    const QString problem = KeyProblem(key);
    if (!problem.isEmpty())
        throw AppError(QStringLiteral("密匙不安全：%1请用 new-key 命令生成密匙。").arg(problem));
    const QStringList words = QString::fromUtf8(QByteArray::fromBase64(key.toLatin1())).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return {words[5].toUpper(), words[4]};
}

// The subscriber's key and its user's password set on the register's connection (in its transaction).
void storeKey(DbConnection &reg, int id, const QString &key, const KeyUser &ku, bool replace)
{
    // The copy is needed because replace() changes the string in place. Doubling quotes lets the
    // password sit inside a SQL literal: ab'c becomes ab''c.
    QString pw = ku.password;
    // CREATE OR ALTER lets a re-keyed subscriber keep its user and only change the password.
    reg.exec(QStringLiteral("CREATE OR ALTER USER %1 PASSWORD '%2' USING PLUGIN Srp").arg(ku.user, pw.replace(QLatin1Char('\''), QStringLiteral("''"))));
    // UPDATE OR INSERT covers a subscriber that has a ZLCUSTOM row but no ZLCUSTOMUSER row yet.
    if (replace) {
        reg.exec(QStringLiteral("UPDATE ZLCUSTOM SET UKEY = :k WHERE IID = :i"), {{QStringLiteral("i"), id}, {QStringLiteral("k"), key}});
        reg.exec(QStringLiteral("UPDATE OR INSERT INTO ZLCUSTOMUSER (IID, FBUSER) VALUES (:i, :u) MATCHING (IID)"),
                 {{QStringLiteral("i"), id}, {QStringLiteral("u"), ku.user}});
    } else {
        // Plain INSERTs throw on an existing IID, so the exception leaves the caller before its
        // tx.commit().
        reg.exec(QStringLiteral("INSERT INTO ZLCUSTOM (IID, UKEY) VALUES (:i, :k)"), {{QStringLiteral("i"), id}, {QStringLiteral("k"), key}});
        reg.exec(QStringLiteral("INSERT INTO ZLCUSTOMUSER (IID, FBUSER) VALUES (:i, :u)"), {{QStringLiteral("i"), id}, {QStringLiteral("u"), ku.user}});
    }
    // The register: only its own rows, through the view; the schema version for the start-up check.
    reg.exec(QStringLiteral("GRANT SELECT ON MYSETS TO USER %1").arg(ku.user));
    reg.exec(QStringLiteral("GRANT SELECT ON LHSCHEMA TO USER %1").arg(ku.user));
}

// Creates the subscriber objects first, so on a register that never had them the result is an
// empty name rather than an error. The result is also empty when the subscriber has no user row.
QString subscriberUser(DbConnection &reg, int subscriber)
{
    ensureSubscriberUsers(reg);
    auto q = reg.exec(QStringLiteral("SELECT FBUSER FROM ZLCUSTOMUSER WHERE IID = :i"), {{QStringLiteral("i"), subscriber}});
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

// Everything of an account set for the subscriber's user (names come from the system tables).
void grantSet(DbConnection &set, const QString &user)
{
    // Each entry pairs a query listing non-system objects (system flag 0 or null) with the GRANT
    // for that object type. TRIM strips the CHAR padding that would otherwise end up inside the
    // double-quoted name.
    const struct { const char *sql, *grant; } kinds[] = {
        {"SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0", "GRANT ALL ON \"%1\" TO USER %2"},
        {"SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0", "GRANT USAGE ON SEQUENCE \"%1\" TO USER %2"},
        {"SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0", "GRANT EXECUTE ON PROCEDURE \"%1\" TO USER %2"},
    };
    for (const auto &k : kinds) {
        QStringList names;
        // All names are read to the end before any GRANT is issued, so no statement runs on the
        // connection while this listing is still being read.
        auto q = set.exec(QString::fromLatin1(k.sql));
        while (q.next())
            names << q.value(0).toString();
        for (const QString &n : std::as_const(names))
            set.exec(QString::fromLatin1(k.grant).arg(n, user));
    }
}

// One file to the current version as the administrator, then everything of it granted to the
// subscriber's user, if any: its report line.
QString upgradeFile(const ServerConfig &c, const QString &name, const QString &path, SchemaUpgrade::Kind kind,
                    const QString &user, bool *failed)
{
    // Any std::exception becomes a report line and sets *failed. The flag is only ever set to
    // true, so it can collect several calls, as Upgrade does. Example: versions 3 and 5 give
    // "name\t3 -> 5".
    try {
        // A missing file is reported as such before any connection is tried.
        if (!QFileInfo::exists(path))
            throw AppError(QStringLiteral("文件不存在"));
        DbConnection con(QStringLiteral("admin-upgrade"));
        con.setParams(c.params(path));
        con.open();
        const int from = SchemaUpgrade::FileVersion(con);
        SchemaUpgrade::Upgrade(con, kind);
        const int to = SchemaUpgrade::FileVersion(con);
        // Grants run after the upgrade, so objects the upgrade created are included.
        if (!user.isEmpty())
            grantSet(con, user);
        con.close();
        return from == to ? QStringLiteral("%1\t已是最新版本").arg(name) : QStringLiteral("%1\t%2 -> %3").arg(name).arg(from).arg(to);
    } catch (const std::exception &e) {
        *failed = true;
        return QStringLiteral("%1\t失败：%2").arg(name, ErrorText(e));
    }
}
}

// Creates the register and the template file only when they are missing and leaves existing files
// alone, so it can be rerun.
void Init(const ServerConfig &c)
{
    if (!QFileInfo::exists(c.registerPath()))
        AccountSets::CreateRegisterFile(c.registerPath());
    const QString tmpl = c.dataDir + QStringLiteral("lhSale.FDB");
    if (!QFileInfo::exists(tmpl))
        AccountSets::CreateAccountSetFile(tmpl);
    Register reg(c);
    ensureSubscriberUsers(reg.con);
}

// Produces one tab-separated line per set: name, date, subscriber id (empty when UID is null) and
// note.
QStringList ListSets(const ServerConfig &c)
{
    Register reg(c);
    QStringList out;
    auto q = reg.con.exec(QStringLiteral("SELECT DBNAME, DBDATE, UID, DBNOTE FROM MUTILDBTABLE ORDER BY DBNAME"));
    while (q.next())
        out << QStringLiteral("%1\t%2\t%3\t%4").arg(q.value(0).toString(), q.value(1).toDate().toString(QStringLiteral("yyyy-MM-dd")),
                                                     q.value(2).isNull() ? QString() : q.value(2).toString(), q.value(3).toString());
    return out;
}

namespace {
// A new account set: name and subscriber checked, makeFile(path) puts the file in place (raises),
// the register row follows; the subscriber's user gets the set's objects.
void addSet(const ServerConfig &c, const QString &name, const QString &note, int subscriber,
            const std::function<void(const QString &path)> &makeFile)
{
    // lhSale and Mutildb, in any letter case, are refused as set names; they are the names Upgrade
    // uses for the template and the register in its report.
    if (!FolderClient::ValidSetName(name) || name.compare(QStringLiteral("lhSale"), Qt::CaseInsensitive) == 0 ||
        name.compare(QStringLiteral("Mutildb"), Qt::CaseInsensitive) == 0)
        throw AppError(QStringLiteral("账套名称不正确：") + name);
    Register reg(c);
    if (subscriber != 0) {
        // The subscriber must have exactly one ZLCUSTOM row and also a database user, since
        // otherwise the grants below have no target.
        auto q = reg.con.exec(QStringLiteral("SELECT COUNT(*) FROM ZLCUSTOM WHERE IID = :i"), {{QStringLiteral("i"), subscriber}});
        if (!q.next() || q.value(0).toInt() != 1)
            throw AppError(QStringLiteral("没有这个用户：%1").arg(subscriber));
        if (subscriberUser(reg.con, subscriber).isEmpty())
            throw AppError(QStringLiteral("用户 %1 的密匙没有自己的数据库用户，请先用 new-key 重新生成密匙。").arg(subscriber));
    }
    // The register name and the file path are both checked before makeFile runs, so nothing is
    // written for a name that is already taken.
    auto named = reg.con.exec(QStringLiteral("SELECT COUNT(*) FROM MUTILDBTABLE WHERE DBNAME = :n"), {{QStringLiteral("n"), name}});
    if (named.next() && named.value(0).toInt() > 0)
        throw AppError(QStringLiteral("已经有这个账套：") + name);
    const QString path = c.setPath(name);
    if (QFileInfo::exists(path))
        throw AppError(QStringLiteral("该账套文件已存在。"));
    // makeFile cleans up after itself when it throws. Once it has succeeded, a failure in the
    // register transaction removes the file, so no file is left without a register row.
    makeFile(path);
    try {
        TransactionGuard tx(reg.con);
        AccountSets::AddRegisterRow(reg.con, name, note, AccountSets::DefaultPassword());
        if (subscriber != 0)
            reg.con.exec(QStringLiteral("UPDATE MUTILDBTABLE SET UID = :u WHERE DBNAME = :n"),
                         {{QStringLiteral("u"), subscriber}, {QStringLiteral("n"), name}});
        tx.commit();
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    // Grants come after the commit, so a failure here leaves the set registered; NewKey and
    // Upgrade both grant a set's objects to its subscriber's user again.
    if (subscriber != 0) {
        const QString user = subscriberUser(reg.con, subscriber);
        DbConnection set(QStringLiteral("admin-grant"));
        set.setParams(c.params(path));
        set.open();
        grantSet(set, user);
        set.close();
    }
}

// Whether a workstation (or anyone but us) is attached to the set.
bool inUse(const ServerConfig &c, const QString &path)
{
    // Counts user attachments other than this connection. If the count query yields no row, n is 1
    // and the set is treated as in use.
    DbConnection set(QStringLiteral("admin-set"));
    set.setParams(c.params(path));
    set.open();
    auto others = set.exec(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                          "AND MON$SYSTEM_FLAG = 0"));
    const int n = others.next() ? others.value(0).toInt() : 1;
    set.close();
    return n > 0;
}

// A backup (".fbz") or a database file, unpacked or copied into the data folder under a hidden
// name and checked there through the server on a copy of its own (attaching writes to a file's
// header, so the file put in place is the source byte for byte). Removed unless taken.
class Staged
{
public:
    // The source must be a regular file. An .fbz file is decompressed and anything else is copied.
    // A second copy, the probe, is then checked and removed by the scope guard whatever the
    // outcome. A throwing constructor skips the destructor, which is why the staged file is
    // removed explicitly on failure.
    Staged(const ServerConfig &c, const QString &source)
    {
        const QFileInfo src(source);
        if (!src.isFile())
            throw AppError(QStringLiteral("源文件不存在：") + source);
        path = fill(c, [&](QFile &out) {
            if (src.suffix().compare(QLatin1String("fbz"), Qt::CaseInsensitive) == 0) {
                QFile in(source);
                if (!in.open(QIODevice::ReadOnly))
                    throw AppError(QStringLiteral("不能读取文件：") + in.errorString());
                FbzStream::Decompress(in, &out);
                return;
            }
            copyFile(source, out);
        });
        try {
            const QString probe = fill(c, [&](QFile &out) { copyFile(path, out); });
            auto dropProbe = qScopeGuard([&] { QFile::remove(probe); });
            AccountSets::CheckAccountSetFile(c.params(probe));
        } catch (...) {
            QFile::remove(path);
            throw;
        }
    }
    // Removes the staged file unless put() has cleared path.
    ~Staged()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
    // Gives the file the name target, which must not exist yet (replace: it may).
    void put(const QString &target, bool replace)
    {
        // rename replaces an existing target in one step. link fails with EEXIST when the target
        // exists, so the non-replace case never overwrites, and the staging name is then unlinked.
        // Both calls need source and target on one filesystem.
        const QByteArray from = QFile::encodeName(path), to = QFile::encodeName(target);
        if ((replace ? ::rename(from.constData(), to.constData()) : ::link(from.constData(), to.constData())) != 0)
            throw AppError(QStringLiteral("不能放入账套文件：%1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        if (!replace)
            QFile::remove(path);
        // Clearing path keeps the destructor from removing anything after the file has moved.
        path.clear();
    }
    QString path;

private:
    // Copies in chunks of 1 << 20 = 1048576 bytes and throws on a short write. read() returns
    // empty both at the end and on an error, so the error is checked after the loop.
    static void copyFile(const QString &source, QFile &out)
    {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("不能读取文件：") + in.errorString());
        QByteArray buf;
        while (!(buf = in.read(1 << 20)).isEmpty())
            if (out.write(buf) != buf.size())
                throw AppError(QStringLiteral("写入文件失败：") + out.errorString());
        if (in.error() != QFileDevice::NoError)
            throw AppError(QStringLiteral("不能读取文件：") + in.errorString());
    }
    static QString fill(const ServerConfig &c, const std::function<void(QFile &)> &write)
    {
        // QTemporaryFile fills in XXXXXX with unique characters. The file lives in dataDir itself,
        // so put()'s rename or link stays on one filesystem.
        QTemporaryFile f(c.dataDir + QStringLiteral(".import-XXXXXX.part"));
        if (!f.open())
            throw AppError(QStringLiteral("不能在数据目录中写入：") + f.errorString());
        write(f); // on failure QTemporaryFile removes it
        if (!f.flush())
            throw AppError(QStringLiteral("写入文件失败：") + f.errorString());
        // The database server reads and writes it as the data folder's group.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
        // Auto-removal is switched off only after a successful write and flush, so the file
        // outlives the QTemporaryFile and the caller owns the returned path.
        f.setAutoRemove(false);
        return f.fileName();
    }
};
}

void CreateSet(const ServerConfig &c, const QString &name, const QString &note, int subscriber)
{
    addSet(c, name, note, subscriber, [](const QString &path) { AccountSets::CreateAccountSetFile(path); });
}

// The source is staged and checked before any register work. If put throws, path is still set and
// the Staged destructor removes the staged file. If the upgrade fails, the placed file is removed
// and the exception passes through addSet before the register row is written.
void ImportSet(const ServerConfig &c, const QString &name, const QString &source, int subscriber)
{
    Staged staged(c, source);
    addSet(c, name, QStringLiteral("导入：") + QFileInfo(source).fileName(), subscriber, [&](const QString &path) {
        staged.put(path, false);
        try {
            DbConnection con(QStringLiteral("admin-upgrade"));
            con.setParams(c.params(path));
            con.open();
            SchemaUpgrade::Upgrade(con, SchemaUpgrade::AccountSet);
            con.close();
        } catch (...) {
            QFile::remove(path);
            throw;
        }
    });
}

// The set must be registered exactly once. Its subscriber's user is read in an inner scope, so the
// register connection closes before the copy, backup and upgrade work. An existing file is backed
// up before being replaced, and the in-use check is repeated after the backup because a
// workstation can attach while it runs.
QStringList RestoreSet(const ServerConfig &c, const QString &name, const QString &source)
{
    if (!FolderClient::ValidSetName(name))
        throw AppError(QStringLiteral("账套名称不正确：") + name);
    QString user;
    {
        Register reg(c);
        auto q = reg.con.exec(QStringLiteral("SELECT COUNT(*) FROM MUTILDBTABLE WHERE DBNAME = :n"), {{QStringLiteral("n"), name}});
        if (!q.next() || q.value(0).toInt() != 1)
            throw AppError(QStringLiteral("没有这个账套：") + name);
        auto u = reg.con.exec(QStringLiteral("SELECT u.FBUSER FROM MUTILDBTABLE a JOIN ZLCUSTOMUSER u ON u.IID = a.UID WHERE a.DBNAME = :n"),
                              {{QStringLiteral("n"), name}});
        if (u.next())
            user = u.value(0).toString().trimmed();
    }
    const QString path = c.setPath(name);
    Staged staged(c, source);
    QStringList out;
    if (QFileInfo::exists(path)) {
        if (inUse(c, path))
            throw AppError(QStringLiteral("该账套正在使用中，请先让各工作站退出该账套再恢复。"));
        // QUuid::Id128 gives 32 hex digits without braces, so restores that run at the same time
        // get distinct backup names.
        const QString made = c.backupDir + QLatin1Char('.') + name + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128) +
                             QStringLiteral(".part");
        MakeServerBackup(c, path, made, c.dataDir + QStringLiteral(".work/"), 1);
        out << QStringLiteral("恢复前的账套已备份至：") + StoreServerBackup(made, c.backupDir, name, 0);
        if (inUse(c, path))
            throw AppError(QStringLiteral("该账套正在使用中，请先让各工作站退出该账套再恢复。"));
    }
    // The checked file replaces the old one in a single rename.
    staged.put(path, true);
    bool failed = false;
    const QString upgraded = upgradeFile(c, name, path, SchemaUpgrade::AccountSet, user, &failed);
    if (failed)
        throw AppError(QStringLiteral("账套已恢复，但升级或授权失败：") + upgraded.section(QLatin1Char('\t'), 1));
    out << QStringLiteral("账套已恢复：") + name;
    return out;
}

// The register row is deleted inside the transaction and the file is removed before the commit, so
// a failed removal throws before the row deletion is committed.
void DeleteSet(const ServerConfig &c, const QString &name)
{
    if (!FolderClient::ValidSetName(name))
        throw AppError(QStringLiteral("账套名称不正确：") + name);
    Register reg(c);
    auto q = reg.con.exec(QStringLiteral("SELECT COUNT(*) FROM MUTILDBTABLE WHERE DBNAME = :n"), {{QStringLiteral("n"), name}});
    if (!q.next() || q.value(0).toInt() != 1)
        throw AppError(QStringLiteral("没有这个账套：") + name);
    const QString path = c.setPath(name);
    if (QFileInfo::exists(path) && inUse(c, path))
        throw AppError(QStringLiteral("该账套正在使用中，不能删除。"));
    TransactionGuard tx(reg.con);
    reg.con.exec(QStringLiteral("DELETE FROM MUTILDBTABLE WHERE DBNAME = :n"), {{QStringLiteral("n"), name}});
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw AppError(QStringLiteral("删除账套失败。"));
    tx.commit();
}

// Produces one line per subscriber: id, number of sets, and a warning suffix when KeyProblem
// objects to the stored key.
QStringList ListSubscribers(const ServerConfig &c)
{
    Register reg(c);
    QStringList out;
    auto q = reg.con.exec(QStringLiteral("SELECT b.IID, (SELECT COUNT(*) FROM MUTILDBTABLE a WHERE a.UID = b.IID), b.UKEY FROM ZLCUSTOM b ORDER BY b.IID"));
    while (q.next()) {
        const QString problem = KeyProblem(q.value(2).toString());
        out << QStringLiteral("%1\t%2").arg(q.value(0).toString(), q.value(1).toString()) +
                   (problem.isEmpty() ? QString() : QStringLiteral("\t密匙不安全，已停用：%1请用 new-key 重新生成。").arg(problem));
    }
    return out;
}

// The key is checked before the register is opened. storeKey is called with replace=false, so an
// id that already exists makes the INSERT throw.
void AddSubscriber(const ServerConfig &c, int id, const QString &key)
{
    const QString k = key.trimmed();
    if (id <= 0 || k.isEmpty())
        throw AppError(QStringLiteral("用户编号和密匙不能为空。"));
    const KeyUser ku = keyUser(k);
    Register reg(c);
    ensureSubscriberUsers(reg.con);
    TransactionGuard tx(reg.con);
    storeKey(reg.con, id, k, ku, false);
    tx.commit();
}

QString NewKey(const ServerConfig &c, int id, const QString &host)
{
    // Allows letters, digits, dots, colons, brackets and hyphens, with an optional /port of 1–5
    // digits. Example: server1/3050 passes; a space fails, which matters because the key's words
    // are split on spaces.
    static const QRegularExpression hostPort(QStringLiteral("^[A-Za-z0-9.:\\[\\]-]+(/\\d{1,5})?$"));
    if (id <= 0 || !hostPort.match(host).hasMatch())
        throw AppError(QStringLiteral("用户编号或服务器地址不正确。地址的写法：主机名或IP地址[/数据库端口]"));
    Register reg(c);
    ensureSubscriberUsers(reg.con);
    auto have = reg.con.exec(QStringLiteral("SELECT COUNT(*) FROM ZLCUSTOM WHERE IID = :i"), {{QStringLiteral("i"), id}});
    // Decides whether storeKey updates the existing rows or inserts new ones.
    const bool exists = have.next() && have.value(0).toInt() > 0;
    // A subscriber that has a database user keeps it: its sets are granted to that name.
    QString user = subscriberUser(reg.con, id);
    if (user.isEmpty())
        user = QStringLiteral("LHS%1").arg(id);
    // sizeof Letters - 1 leaves out the terminating NUL, so bounded() never picks it.
    static const char Letters[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    QString password;
    for (int i = 0; i < 24; ++i)
        password += QLatin1Char(Letters[QRandomGenerator::system()->bounded(int(sizeof Letters - 1))]);
    // Word order is lanhe, id, date, host, password, user, which puts the password at index 4 and
    // the user at index 5, where keyUser reads them. Neither host nor password can contain a
    // space.
    const QString words = QStringLiteral("lanhe %1 %2 %3 %4 %5").arg(id).arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")), host, password, user);
    const QString key = QString::fromLatin1(words.toUtf8().toBase64());
    TransactionGuard tx(reg.con);
    storeKey(reg.con, id, key, {user, password}, exists);
    tx.commit();
    // Sets the subscriber already has: to the (possibly new) user as well.
    QStringList sets;
    // Runs after the commit: every set the subscriber already has is granted to the user, skipping
    // invalid names and sets without a file.
    auto q = reg.con.exec(QStringLiteral("SELECT DBNAME FROM MUTILDBTABLE WHERE UID = :i"), {{QStringLiteral("i"), id}});
    while (q.next())
        sets << q.value(0).toString().trimmed();
    for (const QString &name : std::as_const(sets)) {
        if (!FolderClient::ValidSetName(name) || !QFileInfo::exists(c.setPath(name)))
            continue;
        DbConnection set(QStringLiteral("admin-grant"));
        set.setParams(c.params(c.setPath(name)));
        set.open();
        grantSet(set, user);
        set.close();
    }
    return key;
}

// Returns an empty string when the key has six or more words, a valid non-SYSDBA user, and a
// password of at least 16 characters with at least 10 distinct ones. Example: aaaabbbbccccdddd has
// 16 characters but only 4 distinct, so it is rejected.
QString KeyProblem(const QString &key)
{
    const QStringList words = QString::fromUtf8(QByteArray::fromBase64(key.trimmed().toLatin1())).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 6)
        return QStringLiteral("没有自己的数据库用户（第六个词），会以 SYSDBA 连接。");
    // A letter followed by up to 30 letters, digits or underscores: at most 31 characters.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,30}$"));
    if (!name.match(words[5]).hasMatch() || words[5].compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("数据库用户名不正确。");
    const QString &pw = words[4];
    if (pw.size() < 16 || QSet<QChar>(pw.begin(), pw.end()).size() < 10)
        return QStringLiteral("密码太短或太简单（至少16个字符、10种不同的字符）。");
    return QString();
}

// Refuses while any set has UID equal to id. The user name is read before its row is deleted.
// numRowsAffected != 1 means the id is unknown and throws before the commit. DROP USER runs only
// when a user was found.
void DeleteSubscriber(const ServerConfig &c, int id)
{
    Register reg(c);
    TransactionGuard tx(reg.con);
    auto q = reg.con.exec(QStringLiteral("SELECT COUNT(*) FROM MUTILDBTABLE WHERE UID = :i"), {{QStringLiteral("i"), id}});
    if (q.next() && q.value(0).toInt() > 0)
        throw AppError(QStringLiteral("该用户还有账套，不能删除。"));
    const QString user = subscriberUser(reg.con, id);
    reg.con.exec(QStringLiteral("DELETE FROM ZLCUSTOMUSER WHERE IID = :i"), {{QStringLiteral("i"), id}});
    auto d = reg.con.exec(QStringLiteral("DELETE FROM ZLCUSTOM WHERE IID = :i"), {{QStringLiteral("i"), id}});
    if (d.numRowsAffected() != 1)
        throw AppError(QStringLiteral("没有这个用户：%1").arg(id));
    if (!user.isEmpty())
        reg.con.exec(QStringLiteral("DROP USER %1 USING PLUGIN Srp").arg(user));
    tx.commit();
}

// Upgrades the register first, so the query below runs on the upgraded schema, then the template,
// then every registered set. The LEFT JOIN gives sets without a subscriber an empty user, so
// nothing is granted for them. *failed is reset here and set by any failing step, and one failure
// does not stop the others.
QStringList Upgrade(const ServerConfig &c, bool *failed)
{
    *failed = false;
    QStringList out;
    out << upgradeFile(c, QStringLiteral("Mutildb"), c.registerPath(), SchemaUpgrade::Register, {}, failed);
    out << upgradeFile(c, QStringLiteral("lhSale"), c.dataDir + QStringLiteral("lhSale.FDB"), SchemaUpgrade::AccountSet, {}, failed);
    QList<QPair<QString, QString>> sets; // name, the subscriber's database user
    {
        Register reg(c);
        ensureSubscriberUsers(reg.con);
        auto q = reg.con.exec(QStringLiteral("SELECT a.DBNAME, u.FBUSER FROM MUTILDBTABLE a LEFT JOIN ZLCUSTOMUSER u ON u.IID = a.UID "
                                             "ORDER BY a.DBNAME"));
        while (q.next())
            sets.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed()});
    }
    // Invalid names are reported as failures and skipped, so c.setPath is never called with them.
    for (const auto &[name, user] : std::as_const(sets)) {
        if (!FolderClient::ValidSetName(name)) {
            *failed = true;
            out << QStringLiteral("%1\t失败：账套名称不正确").arg(name);
            continue;
        }
        out << upgradeFile(c, name, c.setPath(name), SchemaUpgrade::AccountSet, user, failed);
    }
    return out;
}

}

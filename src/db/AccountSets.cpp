/*
 * Places and builds the database files of the data folder: the template, the register of account
 * sets and each set. New files are built under a hidden ".part" name by createFile or copyTemplate
 * and renamed into place only when complete, with file and folder synced; removeLeftovers deletes
 * such names at start. EnsureDataFolder runs first: it makes the folder and template, then opens,
 * upgrades and completes the register, or rebuilds it from the set files found. The rest read
 * connection settings from the ini file or a cloud key, run embedded SQL scripts and check that a
 * file is an account set.
 */
#include "AccountSets.h"
#include "BillLog.h"
#include "ChangeStamp.h"
#include "FbCreate.h"
#include "PasswordHash.h"
#include "SchemaUpgrade.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <functional>
#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

// The scripts live in a static library: register them before the first use.
static void initSchemaResources()
{
    Q_INIT_RESOURCE(schema);
    Q_INIT_RESOURCE(reports);
}

namespace AccountSets {

QString TemplatePath() { return DataDir() + QStringLiteral("lhSale.FDB"); }
QString RegisterPath() { return DataDir() + QStringLiteral("MUTILDB.FDB"); }
QString LocalPath(const QString &name) { return DataDir() + name + QStringLiteral(".FDB"); }

// The ini value is used when present; the literal only when the key has none.
QString DefaultPassword()
{
    return SysIni().readString(QStringLiteral("SysSet"), QStringLiteral("DBDefaultPwd"), QStringLiteral("938"));
}

// Only the path is set; host, user and password keep ConnectionParams' defaults.
ConnectionParams LocalParams(const QString &path)
{
    ConnectionParams s;
    s.database = path;
    return s;
}

QString Script(const QString &name)
{
    // The static's initialiser runs once, on the first call, and registers the resources before
    // any is read.
    static const bool once = (initSchemaResources(), true);
    Q_UNUSED(once);
    QFile f(QStringLiteral(":/db/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("程序缺少数据库脚本 %1").arg(name));
    return QString::fromUtf8(f.readAll());
}

void InsertDefaultReports(DbConnection &conn)
{
    InsertDefaultReportsOnly(conn, {});
}

void InsertDefaultReportsOnly(DbConnection &conn, const QStringList &only)
{
    static const bool once = (initSchemaResources(), true);
    Q_UNUSED(once);
    TransactionGuard tx(conn);
    // Each subfolder of :/reports is one report type, its name read as the TYPE number; folders
    // and files go in name order.
    for (const QString &kindDir : QDir(QStringLiteral(":/reports")).entryList(QDir::Dirs, QDir::Name)) {
        int orderNo = 0;
        for (const QFileInfo &fi : QDir(QStringLiteral(":/reports/") + kindDir).entryInfoList(QDir::Files, QDir::Name)) {
            // Counted before the filter, so ORDERNO is a file's place in its folder even when only
            // some are inserted: with a.rep and b.rep there and only b.rep asked for, b.rep gets
            // 2.
            ++orderNo;
            if (!only.isEmpty() && !only.contains(kindDir + QLatin1Char('/') + fi.fileName()))
                continue;
            QFile f(fi.filePath());
            if (!f.open(QIODevice::ReadOnly))
                throw AppError(QStringLiteral("程序缺少报表格式 %1").arg(fi.fileName()));
            auto have = conn.exec(QStringLiteral("SELECT COUNT(*) FROM REPORTS WHERE REPORTNAME = :n"),
                                  {{QStringLiteral("n"), fi.fileName()}});
            // A report name already present is skipped, so the call can run again on a filled set;
            // names are compared without their type folder.
            if (have.next() && have.value(0).toInt() > 0)
                continue;
            conn.exec(QStringLiteral("INSERT INTO REPORTS (REPORTNAME, ISVISIBLE, ORDERNO, TYPE, REPORTOBJ) "
                                     "VALUES (:n, TRUE, :o, :t, :b)"),
                      {{QStringLiteral("n"), fi.fileName()}, {QStringLiteral("o"), orderNo},
                       {QStringLiteral("t"), kindDir.toInt()}, {QStringLiteral("b"), f.readAll()}});
        }
    }
    tx.commit();
}

QStringList ScriptStatements(const QString &script)
{
    QStringList statements;
    QString current;
    // "SET TERM ^ ;" ends the statements holding procedure bodies with "^" until "SET TERM ; ^".
    QString term = QStringLiteral(";");
    for (const QString &line : script.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        // Only whole lines starting with "--" are skipped; text after a statement on the same line
        // stays in it.
        if (t.startsWith(QLatin1String("--")) || t.isEmpty())
            continue;
        if (t.startsWith(QLatin1String("SET TERM "), Qt::CaseInsensitive)) {
            // Example: "SET TERM ^ ;" has "^" as section 2, so the lines of a procedure up to
            // "END^" form one statement ending in "END", with the semicolons inside kept.
            term = t.section(QLatin1Char(' '), 2, 2);
            continue;
        }
        current += line + QLatin1Char('\n');
        if (t.endsWith(term)) {
            current = current.trimmed();
            current.chop(term.size());
            statements << current;
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

void RunScript(DbConnection &conn, const QString &script)
{
    const QStringList statements = ScriptStatements(script);
    // DDL must be committed before the tables can take rows.
    for (const QString &s : std::as_const(statements)) {
        // Every non-INSERT runs in its own committed transaction, in script order; all INSERTs
        // then run together afterwards, whatever their place in the script.
        if (s.startsWith(QLatin1String("INSERT"), Qt::CaseInsensitive))
            continue;
        TransactionGuard tx(conn);
        conn.exec(s);
        tx.commit();
    }
    TransactionGuard tx(conn);
    for (const QString &s : std::as_const(statements))
        if (s.startsWith(QLatin1String("INSERT"), Qt::CaseInsensitive))
            conn.exec(s);
    tx.commit();
}

// Example: "DIR/001.FDB" gives "DIR/.001.FDB.part", a name removeLeftovers' ".*.part" pattern
// matches.
QString PartPath(const QString &path)
{
    const QFileInfo fi(path);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".part");
}

// Forces a written file, or a folder's entries (a rename), onto the disk.
void SyncToDisk(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path); // a file closed on Windows is on the disk; renames there are journalled
#else
    // Opening read-only is enough for fsync; on POSIX a folder opens the same way, which syncs its
    // entries.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw AppError(QStringLiteral("无法写入文件：%1").arg(path));
    }
    ::close(fd);
#endif
}

namespace {
const QString kFoundNote = QStringLiteral("启动时发现并登记");

// Gives a complete file under the temporary name its final name. Only a full file ever carries a
// set's name; a stop before this leaves the hidden temporary file that the next start removes.
void moveIntoPlace(const QString &temp, const QString &path)
{
    SyncToDisk(temp);
    // Owner and group may read and write; others get nothing.
    QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
    // QFile::rename refuses an existing target, so a file that appeared meanwhile is never
    // overwritten.
    if (!QFile::rename(temp, path))
        throw AppError(QStringLiteral("无法建立文件：%1").arg(path));
    SyncToDisk(QFileInfo(path).absolutePath());
}

// Builds a database under the temporary name and moves it into place only when complete.
template <typename Fill>
void createFile(const QString &path, Fill fill)
{
    if (QFileInfo::exists(path))
        throw AppError(QStringLiteral("文件已存在：%1").arg(path));
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString temp = PartPath(path);
    // Clears a temporary left by an earlier attempt before building anew.
    QFile::remove(temp);
    try {
        CreateFirebirdDatabase(temp, QStringLiteral("SYSDBA"), QString());
        {
            DbConnection conn(QStringLiteral("build-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
            conn.setParams(LocalParams(temp));
            conn.open();
            fill(conn);
            conn.close();
        }
        moveIntoPlace(temp, path);
    } catch (...) {
        // Any failure, also one from fill, removes the partial file and passes the error on.
        QFile::remove(temp);
        throw;
    }
}

// A copy of the template under the set's name, made the same way; fill, when given, writes into
// the copy before it is moved into place.
void copyTemplate(const QString &path, const std::function<void(DbConnection &)> &fill = {})
{
    const QString temp = PartPath(path);
    QFile::remove(temp);
    try {
        // QFile::copy does not overwrite, which is why the temporary is removed first.
        if (!QFile::copy(TemplatePath(), temp))
            throw AppError(QStringLiteral("无法建立账套文件：%1").arg(path));
        if (fill) {
            DbConnection conn(QStringLiteral("ready-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
            conn.setParams(LocalParams(temp));
            conn.open();
            fill(conn);
            conn.close();
        }
        moveIntoPlace(temp, path);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
}

void removeLeftovers()
{
    const QDir dir(DataDir());
    // QDir::Hidden is needed because the names start with a dot; only files directly in the data
    // folder are searched.
    for (const QString &f : dir.entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(f));
}

// Adds a row for every set file the register does not list.
void registerFound(DbConnection &reg, const QStringList &found)
{
    // Names are compared after trimming and case-sensitively; the read happens before the
    // transaction that adds rows.
    QSet<QString> listed;
    {
        auto q = reg.exec(QStringLiteral("SELECT DBNAME FROM MUTILDBTABLE"));
        while (q.next())
            listed.insert(q.value(0).toString().trimmed());
    }
    TransactionGuard tx(reg);
    for (const QString &name : found)
        if (!listed.contains(name))
            AddRegisterRow(reg, name, kFoundNote, DefaultPassword());
    tx.commit();
}
}

void CreateAccountSetFile(const QString &path)
{
    createFile(path, [](DbConnection &c) {
        RunScript(c, Script(QStringLiteral("account.sql")));
        RunScript(c, Script(QStringLiteral("salesum.sql")));
        ChangeStamp::Install(c);
        BillLog::Install(c);
        RunScript(c, Script(QStringLiteral("account_data.sql")));
        InsertDefaultReports(c);
    });
}

void CreateRegisterFile(const QString &path)
{
    createFile(path, [](DbConnection &c) { RunScript(c, Script(QStringLiteral("register.sql"))); });
}

void AddRegisterRow(DbConnection &reg, const QString &name, const QString &note, const QString &password)
{
    reg.exec(QStringLiteral("INSERT INTO MUTILDBTABLE (DBNAME, DBPWD, DBDATE, DBNOTE) VALUES (:n, :p, :d, :note)"),
             {{QStringLiteral("n"), name},
              {QStringLiteral("p"), PasswordHash::make(password)},
              {QStringLiteral("d"), QDate::currentDate()},
              {QStringLiteral("note"), note}});
}

void CreateAccountSet(DbConnection &reg, const QString &name, const QString &note, const QString &password)
{
    const QString path = LocalPath(name);
    if (QFileInfo::exists(path))
        throw AppError(QStringLiteral("文件已存在：%1").arg(path));
    copyTemplate(path);
    try {
        AddRegisterRow(reg, name, note, password);
    } catch (...) {
        // Left in place, the file would be registered at the next start by registerFound with the
        // default password, so it is removed.
        QFile::remove(path);
        throw;
    }
}

QStringList SetFilesOnDisk()
{
    QStringList names;
    const QString fdb = QStringLiteral(".FDB");
    // Examples: "002.FDB" yields "002"; the template and register are left out whatever their
    // case; "x.fdb" is not listed, as the suffix test is case-sensitive.
    for (const QString &f : QDir(DataDir()).entryList(QDir::Files, QDir::Name)) {
        if (!f.endsWith(fdb) || f.compare(QFileInfo(TemplatePath()).fileName(), Qt::CaseInsensitive) == 0
            || f.compare(QFileInfo(RegisterPath()).fileName(), Qt::CaseInsensitive) == 0)
            continue;
        names << f.chopped(fdb.size());
    }
    return names;
}

void EnsureDataFolder(DbConnection *keepOpen)
{
    if (!QDir().mkpath(DataDir()))
        throw AppError(QStringLiteral("无法建立数据文件夹：%1").arg(DataDir()));
    // Cleared before anything else, so a file half-built when the program last stopped is neither
    // kept nor registered.
    removeLeftovers();
    // The template comes first because copyTemplate builds the first set from it below.
    if (!QFileInfo::exists(TemplatePath()))
        CreateAccountSetFile(TemplatePath());
    if (QFileInfo::exists(RegisterPath())) {
        DbConnection check(QStringLiteral("register-check"));
        // With keepOpen the register stays open for the caller; otherwise the local check
        // connection is used.
        DbConnection &reg = keepOpen ? *keepOpen : check;
        reg.setParams(LocalParams(RegisterPath()));
        reg.open();
        try {
            SchemaUpgrade::Upgrade(reg, SchemaUpgrade::Register);
            registerFound(reg, SetFilesOnDisk());
        } catch (...) {
            reg.close();
            throw;
        }
        return;
    }
    // No register: a first start gets one ready account set, so a newcomer can enter at once;
    // otherwise the register is rebuilt from the set files there are.
    QStringList found = SetFilesOnDisk();
    const QString first = QStringLiteral("001");
    // An empty list means no set file at all, taken as a first start; set files found mean the
    // register was lost.
    const bool firstStart = found.isEmpty();
    if (firstStart) {
        // Every class tree of the ready set has one class, so goods, customers and employees can
        // be entered at once.
        copyTemplate(LocalPath(first), [](DbConnection &c) {
            TransactionGuard tx(c);
            for (const char *table : {"ZLSPCLASS", "ZLCUSTOMCLASS", "ZLEMPLOYEECLASS"})
                c.exec(QStringLiteral("INSERT INTO %1 (PARENTID, CLASSNAME) VALUES (0, :n)").arg(QLatin1String(table)),
                       {{QStringLiteral("n"), QStringLiteral("默认分类")}});
            tx.commit();
        });
        found << first;
    }
    createFile(RegisterPath(), [&](DbConnection &reg) {
        RunScript(reg, Script(QStringLiteral("register.sql")));
        TransactionGuard tx(reg);
        for (const QString &name : std::as_const(found))
            AddRegisterRow(reg, name, firstStart ? QStringLiteral("默认账套") : kFoundNote, DefaultPassword());
        tx.commit();
    });
    // createFile used and closed its own connection, so keepOpen is opened on the finished file
    // now.
    if (keepOpen) {
        keepOpen->setParams(LocalParams(RegisterPath()));
        keepOpen->open();
    }
}

ServerAccess NetworkAccess()
{
    const IniFile ini = SysIni();
    const QString sec = QStringLiteral("Servercfg");
    ServerAccess a;
    a.host = ini.readString(sec, QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1")).trimmed();
    // A non-numeric port becomes 0 through toInt.
    a.port = ini.readString(sec, QStringLiteral("ServerPort"), QStringLiteral("9291")).trimmed().toInt();
    a.user = ini.readString(sec, QStringLiteral("LoginNetName"), QStringLiteral("SYSDBA")).trimmed();
    const QString stored = ini.readString(sec, QStringLiteral("PWD"), QStringLiteral("938"));
    // The stored password is Base64 of UTF-8 text and is decoded before use.
    a.password = QString::fromUtf8(QByteArray::fromBase64(stored.toLatin1())).trimmed();
    return a;
}

ServerAccess InternetAccess(const QString &cloudKey)
{
    ServerAccess a;
    // The key is Base64 of space-separated words; runs of spaces yield no empty words, so later
    // words shift left.
    const QStringList words = QString::fromUtf8(QByteArray::fromBase64(cloudKey.toLatin1()))
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 5) {
        a.error = QStringLiteral("云端身份验证密匙不正确。");
        return a;
    }
    // A key without word 6, the subscriber's own database user, would reach the server as SYSDBA
    // with the administrator's password: the server no longer takes such keys.
    if (words.size() < 6) {
        a.error = QStringLiteral("云端身份验证密匙是旧的格式，已停用。请向服务器管理员索取新的密匙。");
        return a;
    }
    // Word 4 may name the database port as "host/port"; word 6 is the subscriber's own database user.
    const QString host = words[3].trimmed();
    a.host = host.section(QLatin1Char('/'), 0, 0);
    // Example: "srv/3051" gives host "srv" and port 3051; "srv" alone leaves the port part empty,
    // toInt gives 0 and 9291 is used.
    const int port = host.section(QLatin1Char('/'), 1, 1).toInt();
    a.port = port > 0 ? port : 9291;
    a.password = words[4].trimmed();
    a.user = words[5].trimmed();
    return a;
}

void CheckAccountSetFile(const ConnectionParams &params)
{
    DbConnection conn(QStringLiteral("check-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    conn.setParams(params);
    try {
        conn.open();
        // Reading one row of each table proves it exists; any failure of opening or reading
        // becomes the generic message below.
        for (const char *table : {"ZLCOMPANY", "BUSBILL", "REPORTS"})
            conn.exec(QStringLiteral("SELECT FIRST 1 * FROM %1").arg(QLatin1String(table)));
        // A file of a newer schema than this program knows keeps its own message rather than the
        // generic one.
        if (SchemaUpgrade::FileVersion(conn) > SchemaUpgrade::CurrentVersion(SchemaUpgrade::AccountSet))
            throw SchemaUpgrade::TooNew();
    } catch (const SchemaUpgrade::TooNew &e) {
        conn.close();
        throw AppError(e.message());
    } catch (const std::exception &) {
        conn.close();
        throw AppError(QStringLiteral("所选文件不是本软件的账套文件。"));
    }
    conn.close();
}

ConnectionParams ServerParams(const ServerAccess &a, const QString &database)
{
    ConnectionParams s;
    s.host = a.host;
    s.port = a.port;
    s.user = a.user;
    s.password = a.password;
    s.database = database;
    return s;
}

} // namespace AccountSets

#include "ServerAdmin.h"
#include "core/AppError.h"
#include "db/AccountSets.h"
#include "db/DbConnection.h"
#include "db/FolderClient.h"
#include "db/SchemaUpgrade.h"
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace ServerAdmin {

namespace {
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
    auto have = reg.exec(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'MYSETS'"));
    if (have.next() && have.value(0).toInt() > 0)
        return;
    reg.exec(QStringLiteral("CREATE TABLE ZLCUSTOMUSER (IID INTEGER NOT NULL PRIMARY KEY, FBUSER VARCHAR(63) NOT NULL UNIQUE)"));
    reg.exec(QStringLiteral("CREATE VIEW MYSETS (ID, DBPWD, DBNAME, DBDATE, DBNOTE) AS SELECT a.ID, a.DBPWD, a.DBNAME, a.DBDATE, a.DBNOTE "
                            "FROM MUTILDBTABLE a JOIN ZLCUSTOMUSER u ON u.IID = a.UID WHERE u.FBUSER = CURRENT_USER"));
}

// Key words: 4 host, 5 password, 6 (optional) the subscriber's own database user.
struct KeyUser { QString user, password; };
KeyUser keyUser(const QString &key)
{
    const QStringList words = QString::fromUtf8(QByteArray::fromBase64(key.toLatin1())).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 5)
        throw AppError(QStringLiteral("密匙不正确：解码后不足五个词。"));
    if (words.size() < 6)
        return {};
    static const QRegularExpression name(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,30}$"));
    const QString user = words[5].toUpper();
    if (!name.match(user).hasMatch() || user == QLatin1String("SYSDBA"))
        throw AppError(QStringLiteral("密匙中的数据库用户名不正确：") + words[5]);
    return {user, words[4]};
}

QString subscriberUser(DbConnection &reg, int subscriber)
{
    ensureSubscriberUsers(reg);
    auto q = reg.exec(QStringLiteral("SELECT FBUSER FROM ZLCUSTOMUSER WHERE IID = :i"), {{QStringLiteral("i"), subscriber}});
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

// Everything of an account set for the subscriber's user (names come from the system tables).
void grantSet(DbConnection &set, const QString &user)
{
    const struct { const char *sql, *grant; } kinds[] = {
        {"SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0", "GRANT ALL ON \"%1\" TO USER %2"},
        {"SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0", "GRANT USAGE ON SEQUENCE \"%1\" TO USER %2"},
        {"SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0", "GRANT EXECUTE ON PROCEDURE \"%1\" TO USER %2"},
    };
    for (const auto &k : kinds) {
        QStringList names;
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
    try {
        if (!QFileInfo::exists(path))
            throw AppError(QStringLiteral("文件不存在"));
        DbConnection con(QStringLiteral("admin-upgrade"));
        con.setParams(c.params(path));
        con.open();
        const int from = SchemaUpgrade::FileVersion(con);
        SchemaUpgrade::Upgrade(con, kind);
        const int to = SchemaUpgrade::FileVersion(con);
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

void CreateSet(const ServerConfig &c, const QString &name, const QString &note, int subscriber)
{
    if (!FolderClient::ValidSetName(name) || name.compare(QStringLiteral("lhSale"), Qt::CaseInsensitive) == 0 ||
        name.compare(QStringLiteral("Mutildb"), Qt::CaseInsensitive) == 0)
        throw AppError(QStringLiteral("账套名称不正确：") + name);
    Register reg(c);
    if (subscriber != 0) {
        auto q = reg.con.exec(QStringLiteral("SELECT COUNT(*) FROM ZLCUSTOM WHERE IID = :i"), {{QStringLiteral("i"), subscriber}});
        if (!q.next() || q.value(0).toInt() != 1)
            throw AppError(QStringLiteral("没有这个用户：%1").arg(subscriber));
    }
    const QString path = c.setPath(name);
    if (QFileInfo::exists(path))
        throw AppError(QStringLiteral("该账套文件已存在。"));
    AccountSets::CreateAccountSetFile(path);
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
    if (subscriber != 0) {
        const QString user = subscriberUser(reg.con, subscriber);
        if (!user.isEmpty()) {
            DbConnection set(QStringLiteral("admin-grant"));
            set.setParams(c.params(path));
            set.open();
            grantSet(set, user);
            set.close();
        }
    }
}

void DeleteSet(const ServerConfig &c, const QString &name)
{
    if (!FolderClient::ValidSetName(name))
        throw AppError(QStringLiteral("账套名称不正确：") + name);
    Register reg(c);
    auto q = reg.con.exec(QStringLiteral("SELECT COUNT(*) FROM MUTILDBTABLE WHERE DBNAME = :n"), {{QStringLiteral("n"), name}});
    if (!q.next() || q.value(0).toInt() != 1)
        throw AppError(QStringLiteral("没有这个账套：") + name);
    const QString path = c.setPath(name);
    if (QFileInfo::exists(path)) {
        DbConnection set(QStringLiteral("admin-set"));
        set.setParams(c.params(path));
        set.open();
        auto others = set.exec(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                              "AND MON$SYSTEM_FLAG = 0"));
        const int n = others.next() ? others.value(0).toInt() : 1;
        set.close();
        if (n > 0)
            throw AppError(QStringLiteral("该账套正在使用中，不能删除。"));
    }
    TransactionGuard tx(reg.con);
    reg.con.exec(QStringLiteral("DELETE FROM MUTILDBTABLE WHERE DBNAME = :n"), {{QStringLiteral("n"), name}});
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw AppError(QStringLiteral("删除账套失败。"));
    tx.commit();
}

QStringList ListSubscribers(const ServerConfig &c)
{
    Register reg(c);
    QStringList out;
    auto q = reg.con.exec(QStringLiteral("SELECT b.IID, (SELECT COUNT(*) FROM MUTILDBTABLE a WHERE a.UID = b.IID) FROM ZLCUSTOM b ORDER BY b.IID"));
    while (q.next())
        out << QStringLiteral("%1\t%2").arg(q.value(0).toString(), q.value(1).toString());
    return out;
}

void AddSubscriber(const ServerConfig &c, int id, const QString &key)
{
    const QString k = key.trimmed();
    if (id <= 0 || k.isEmpty())
        throw AppError(QStringLiteral("用户编号和密匙不能为空。"));
    const KeyUser ku = keyUser(k);
    Register reg(c);
    ensureSubscriberUsers(reg.con);
    TransactionGuard tx(reg.con);
    reg.con.exec(QStringLiteral("INSERT INTO ZLCUSTOM (IID, UKEY) VALUES (:i, :k)"), {{QStringLiteral("i"), id}, {QStringLiteral("k"), k}});
    if (!ku.user.isEmpty()) {
        reg.con.exec(QStringLiteral("INSERT INTO ZLCUSTOMUSER (IID, FBUSER) VALUES (:i, :u)"), {{QStringLiteral("i"), id}, {QStringLiteral("u"), ku.user}});
        QString pw = ku.password;
        reg.con.exec(QStringLiteral("CREATE OR ALTER USER %1 PASSWORD '%2' USING PLUGIN Srp").arg(ku.user, pw.replace(QLatin1Char('\''), QStringLiteral("''"))));
        // The register: only its own rows, through the view; the schema version for the start-up check.
        reg.con.exec(QStringLiteral("GRANT SELECT ON MYSETS TO USER %1").arg(ku.user));
        reg.con.exec(QStringLiteral("GRANT SELECT ON LHSCHEMA TO USER %1").arg(ku.user));
    }
    tx.commit();
}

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

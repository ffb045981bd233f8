#include "AccountSets.h"
#include "FbCreate.h"
#include "PasswordHash.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QUuid>

// The scripts live in a static library: register them before the first use.
static void initSchemaResources() { Q_INIT_RESOURCE(schema); }

namespace AccountSets {

QString TemplatePath() { return DataDir() + QStringLiteral("lhSale.FDB"); }
QString RegisterPath() { return DataDir() + QStringLiteral("MUTILDB.FDB"); }
QString LocalPath(const QString &name) { return DataDir() + name + QStringLiteral(".FDB"); }

QString DefaultPassword()
{
    return SysIni().readString(QStringLiteral("SysSet"), QStringLiteral("DBDefaultPwd"), QStringLiteral("938"));
}

ConnectionParams LocalParams(const QString &path)
{
    ConnectionParams s;
    s.database = path;
    return s;
}

QString Script(const QString &name)
{
    static const bool once = (initSchemaResources(), true);
    Q_UNUSED(once);
    QFile f(QStringLiteral(":/db/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("程序缺少数据库脚本 %1").arg(name));
    return QString::fromUtf8(f.readAll());
}

void RunScript(DbConnection &conn, const QString &script)
{
    QStringList statements;
    QString current;
    for (const QString &line : script.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("--")) || t.isEmpty())
            continue;
        current += line + QLatin1Char('\n');
        if (t.endsWith(QLatin1Char(';'))) {
            current = current.trimmed();
            current.chop(1);
            statements << current;
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    // DDL must be committed before the tables can take rows.
    for (const QString &s : std::as_const(statements)) {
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

namespace {
// Builds a database under a temporary name and moves it into place only when complete.
template <typename Fill>
void createFile(const QString &path, Fill fill)
{
    if (QFileInfo::exists(path))
        throw AppError(QStringLiteral("文件已存在：%1").arg(path));
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString temp = path + QStringLiteral(".building");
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
        if (!QFile::rename(temp, path))
            throw AppError(QStringLiteral("无法建立文件：%1").arg(path));
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
}
}

void CreateAccountSetFile(const QString &path)
{
    createFile(path, [](DbConnection &c) {
        RunScript(c, Script(QStringLiteral("account.sql")));
        RunScript(c, Script(QStringLiteral("account_data.sql")));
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

void EnsureDataFolder()
{
    if (!QDir().mkpath(DataDir()))
        throw AppError(QStringLiteral("无法建立数据文件夹：%1").arg(DataDir()));
    if (!QFileInfo::exists(TemplatePath()))
        CreateAccountSetFile(TemplatePath());
    if (QFileInfo::exists(RegisterPath()))
        return;
    // A first start: one ready account set, so a newcomer can enter at once.
    const QString name = QStringLiteral("001");
    const QString setPath = LocalPath(name);
    if (!QFileInfo::exists(setPath) && !QFile::copy(TemplatePath(), setPath))
        throw AppError(QStringLiteral("无法建立默认账套：%1").arg(setPath));
    QFile::setPermissions(setPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
    const QString temp = RegisterPath() + QStringLiteral(".new");
    QFile::remove(temp);
    try {
        CreateRegisterFile(temp);
        {
            DbConnection reg(QStringLiteral("register-init"));
            reg.setParams(LocalParams(temp));
            reg.open();
            AddRegisterRow(reg, name, QStringLiteral("默认账套"), DefaultPassword());
        }
        if (!QFile::rename(temp, RegisterPath()))
            throw AppError(QStringLiteral("无法建立账套管理文件：%1").arg(RegisterPath()));
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
}

ServerAccess NetworkAccess()
{
    const IniFile ini = SysIni();
    const QString sec = QStringLiteral("Servercfg");
    ServerAccess a;
    a.host = ini.readString(sec, QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1")).trimmed();
    a.port = ini.readString(sec, QStringLiteral("ServerPort"), QStringLiteral("9291")).trimmed().toInt();
    a.user = ini.readString(sec, QStringLiteral("LoginNetName"), QStringLiteral("SYSDBA")).trimmed();
    const QString stored = ini.readString(sec, QStringLiteral("PWD"), QStringLiteral("938"));
    a.password = QString::fromUtf8(QByteArray::fromBase64(stored.toLatin1())).trimmed();
    return a;
}

ServerAccess InternetAccess(const QString &cloudKey)
{
    ServerAccess a;
    const QStringList words = QString::fromUtf8(QByteArray::fromBase64(cloudKey.toLatin1()))
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 5) {
        a.error = QStringLiteral("云端身份验证密匙不正确。");
        return a;
    }
    a.host = words[3].trimmed();
    a.password = words[4].trimmed();
    a.user = QStringLiteral("SYSDBA");
    a.port = 9291;
    return a;
}

QString AskServerDataDir(const QString &host, int timeoutMs)
{
    QTcpSocket s;
    s.connectToHost(host, 9290);
    if (!s.waitForConnected(timeoutMs))
        throw AppError(s.errorString());
    s.write("dir\r\n");
    if (!s.waitForBytesWritten(timeoutMs))
        throw AppError(s.errorString());
    QByteArray line;
    while (!line.contains('\n')) {
        if (!s.waitForReadyRead(timeoutMs))
            break;
        line += s.readAll();
    }
    s.disconnectFromHost();
    const int nl = line.indexOf('\n');
    if (nl >= 0)
        line.truncate(nl);
    return QString::fromUtf8(line).remove(QLatin1Char('\r'));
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

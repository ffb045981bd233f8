/*
 * Talks to the server's folder service over TCP with blocking socket calls. Each request opens a
 * Session, which connects, retries a busy refusal and answers the nonce challenge with Proof, then
 * exchanges CR LF lines and raw bytes under the endpoint's time-outs. Endpoints come either from
 * the settings or from a Base64 access key. Download streams a backup into a hidden part file
 * through a window of offset requests, checks it with FbzStream and renames it over the target; a
 * scope guard deletes the part file on every earlier exit.
 */
#include "FolderClient.h"
#include <QThread>
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/FbzStream.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTcpSocket>

namespace FolderClient {

namespace {
AppError failed(const QString &why)
{
    return AppError(QStringLiteral("连接到远程服务器失败。") + why);
}

class Session
{
public:
    explicit Session(const Endpoint &e) : m_e(e)
    {
        // A busy service turns a connection away before greeting it: a few more tries, a moment apart.
        for (int attempt = 1;; ++attempt) {
            m_s.connectToHost(e.host, quint16(e.port));
            if (!m_s.waitForConnected(e.connectMs))
                throw failed(m_s.errorString());
            const QByteArray hello = rawLine();
            if (hello.startsWith("LANHE ")) {
                // The nonce is whatever follows "LANHE "; the constructor reads nothing after
                // sending the proof.
                send("AUTH " + Proof(e.secret, hello.mid(6)));
                return;
            }
            if (!hello.startsWith("ERR "))
                throw failed(QStringLiteral("服务器的应答不正确。"));
            // Five attempts in all, with pauses of 100, 200, 300 and 400 ms between them; the
            // fifth refusal's reason is raised.
            if (attempt == 5)
                throw failed(QString::fromUtf8(hello.mid(4)));
            m_s.abort();
            QThread::msleep(100 * attempt);
        }
    }
    ~Session() { m_s.abort(); }

    void send(const QByteArray &line)
    {
        m_s.write(line + "\r\n");
        // A timed-out wait is accepted when every byte has already left the socket's buffer
        // (bytesToWrite is 0).
        if (!m_s.waitForBytesWritten(m_e.readMs) && m_s.bytesToWrite() > 0)
            throw failed(m_s.errorString());
    }
    // One reply line without its end; "ERR ..." raises with the service's reason.
    QByteArray readLine()
    {
        const QByteArray line = rawLine();
        if (line.startsWith("ERR "))
            throw failed(QString::fromUtf8(line.mid(4)));
        return line;
    }
    QByteArray rawLine()
    {
        while (!m_s.canReadLine()) {
            // More than MaxLine buffered bytes without a line end is treated as a bad reply, so a
            // peer that never ends a line cannot grow the buffer without limit.
            if (m_s.bytesAvailable() > MaxLine)
                throw failed(QStringLiteral("服务器的应答不正确。"));
            if (!m_s.waitForReadyRead(m_e.readMs))
                throw failed(m_s.error() == QAbstractSocket::SocketTimeoutError ? QStringLiteral("服务器没有应答。")
                                                                             : m_s.errorString());
        }
        QByteArray line = m_s.readLine(MaxLine + 2);
        // Strips any trailing CR and LF characters, in whatever order they arrive.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return line;
    }
    // Up to n bytes (at least one), waiting at most the read time-out.
    QByteArray read(qint64 n)
    {
        while (m_s.bytesAvailable() == 0) {
            if (!m_s.waitForReadyRead(m_e.readMs))
                throw failed(m_s.error() == QAbstractSocket::SocketTimeoutError ? QStringLiteral("服务器没有应答。")
                                                                             : m_s.errorString());
        }
        // Returns only what is already buffered, up to n, so callers loop until they have all the
        // bytes they expect.
        return m_s.read(n);
    }

private:
    Endpoint m_e;
    QTcpSocket m_s;
};

void checkName(const QString &name)
{
    if (!ValidSetName(name))
        throw AppError(QStringLiteral("账套名称不正确。"));
}
}

Endpoint NetworkEndpoint()
{
    const IniFile ini = SysIni();
    const QString sec = QStringLiteral("Servercfg");
    Endpoint e;
    e.host = ini.readString(sec, QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1")).trimmed();
    e.port = ini.readInteger(sec, QStringLiteral("ServicePort"), DefaultPort);
    // The shared secret is stored Base64-encoded; a missing entry leaves it empty.
    e.secret = QByteArray::fromBase64(ini.readString(sec, QStringLiteral("ServiceSecret"), QString()).trimmed().toLatin1());
    return e;
}

Endpoint InternetEndpoint(const QString &cloudKey)
{
    Endpoint e;
    // The key decodes to space-separated words. From the fourth word, "host/port", only the host
    // is kept: "srv/3050" gives "srv". With fewer than four words the host stays empty, and the
    // port always comes from the settings.
    const QStringList words = QString::fromUtf8(QByteArray::fromBase64(cloudKey.toLatin1()))
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() >= 4)
        e.host = words[3].section(QLatin1Char('/'), 0, 0).trimmed(); // "host/port" names the database port
    e.port = SysIni().readInteger(QStringLiteral("Servercfg"), QStringLiteral("ServicePort"), DefaultPort);
    e.secret = cloudKey.toLatin1();
    return e;
}

QByteArray Proof(const QByteArray &secret, const QByteArray &nonce)
{
    // The nonce is the message and the secret the HMAC key; the lowercase hex digest is what
    // follows "AUTH ".
    return QMessageAuthenticationCode::hash(nonce, secret, QCryptographicHash::Sha256).toHex();
}

bool ValidSetName(const QString &name)
{
    // Comparing with trimmed() rejects leading or trailing whitespace, and ".." is refused
    // anywhere, even inside "a..b".
    if (name.isEmpty() || name.size() > 64 || name.contains(QStringLiteral("..")) || name.trimmed() != name)
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString AskDataDir(const Endpoint &e)
{
    Session s(e);
    s.send("dir");
    QString dir = QString::fromUtf8(s.readLine()).trimmed();
    if (dir.isEmpty())
        throw failed(QStringLiteral("服务器没有返回数据目录。"));
    if (!dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
        dir += dir.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    return dir;
}

QString RequestBackup(const Endpoint &e, const QString &name)
{
    checkName(name);
    Session s(e);
    s.send("bak" + name.toUtf8());
    return QString::fromUtf8(s.readLine());
}

void Download(const Endpoint &e, const QString &name, const QString &target, const Progress &progress, qint64 maxBytes)
{
    checkName(name);
    const QFileInfo fi(target);
    // A dot-prefixed part file in the target's own folder, so the final rename stays on the same
    // volume.
    QFile part(fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".part"));
    auto dropPart = qScopeGuard([&] {
        part.close();
        part.remove();
    });
    {
        Session s(e);
        s.send("DBK" + name.toUtf8());
        const QByteArray count = s.readLine();
        // One to 18 digits, so toLongLong cannot overflow. A total of 4 bytes or less, or above
        // maxBytes, is rejected.
        bool ok = !count.isEmpty() && count.size() <= 18;
        for (const char c : count)
            ok = ok && c >= '0' && c <= '9';
        const qint64 total = ok ? count.toLongLong(&ok) : -1;
        if (!ok || total <= 4 || total > maxBytes)
            throw AppError(QStringLiteral("服务器返回的备份大小不正确。"));
        if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw AppError(QStringLiteral("不能写入下载文件：") + part.errorString());
        // Keeps up to eight chunk requests in flight. For a 10 MiB backup, offsets 0 through 7 MiB
        // are asked first, and each arriving piece lets more offsets be asked until asked reaches
        // total.
        constexpr qint64 Window = 8 * ChunkBytes;
        qint64 done = 0, asked = 0;
        while (done < total) {
            while (asked < total && asked - done < Window) {
                s.send(QByteArray::number(asked));
                asked += qMin(total - asked, ChunkBytes);
            }
            // Asks for no more than is still owed for requests already sent, so bytes beyond asked
            // are never consumed.
            const QByteArray chunk = s.read(asked - done);
            if (part.write(chunk) != chunk.size())
                throw AppError(QStringLiteral("不能写入下载文件：") + part.errorString());
            done += chunk.size();
            if (progress)
                progress(done, total);
        }
        // Sent inside the block, so the session and its socket close before the file is checked.
        s.send("END");
    }
    part.close();
    if (!part.open(QIODevice::ReadOnly))
        throw AppError(part.errorString());
    // Reads the downloaded file through FbzStream to check its layout before it takes the target's
    // name; a throw here leaves the guard to delete it.
    FbzStream::Decompress(part, nullptr);
    part.close();
    // Any existing target is removed first, because QFile::rename does not overwrite an existing
    // file.
    QFile::remove(target);
    if (!part.rename(target))
        throw AppError(QStringLiteral("不能保存下载文件：") + part.errorString());
    // Disarmed only after a successful rename, so the renamed file is kept.
    dropPart.dismiss();
}

}

#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// The exchange with the server's folder service (TCP, lines ended by CR LF, UTF-8). The service
// greets with "LANHE <nonce>"; before its request the client answers "AUTH " + the hex
// HMAC-SHA256 of the nonce under its secret (network kind: the shared secret of the settings;
// internet kind: the access key), so the secret never travels. Refusals come as "ERR <text>".
namespace FolderClient {
constexpr int DefaultPort = 9290;
// Requests longer than this are refused by the service (and never sent by the client).
constexpr int MaxLine = 4096;
// "DBK": the service answers each request line (an offset into the backup) with this many bytes
// from there, fewer at the end.
constexpr qint64 ChunkBytes = 1 << 20;

struct Endpoint
{
    QString host;
    int port = DefaultPort;
    QByteArray secret;
    int connectMs = 10000;
    int readMs = 30000;      // longest wait for any reply line or chunk
};

// The endpoint of the settings: network kind from Servercfg (ServerIP, ServicePort, ServiceSecret
// in Base64); internet kind from the key (its host, the key itself as the secret).
Endpoint NetworkEndpoint();
Endpoint InternetEndpoint(const QString &cloudKey);

QByteArray Proof(const QByteArray &secret, const QByteArray &nonce);
// A name the service accepts as an account set: not empty, no path separators, no "..", no
// control characters, at most 64 characters.
bool ValidSetName(const QString &name);

// "dir": the server's data folder, always ending with a separator. An empty or refused reply
// raises AppError with the reason.
QString AskDataDir(const Endpoint &e);
// "bak" + name: the service's one-line answer, shown to the user as it comes.
QString RequestBackup(const Endpoint &e, const QString &name);

using Progress = std::function<void(qint64 done, qint64 total)>;
// "DBK" + name: receives the backup into a temporary file beside target (asking for a few chunks
// ahead, so the line is never idle while a request travels), checks the byte count
// line (digits only, at most maxBytes) and the whole layout, then gives it the target's name.
// On any failure no file is left and AppError tells why.
void Download(const Endpoint &e, const QString &name, const QString &target, const Progress &progress = {},
              qint64 maxBytes = qint64(4) << 30);
}

/*
 * Turns secrets into four '$'-separated fields and checks them again. make draws a 16-byte salt
 * from the system generator. verify re-derives with the stored salt and iteration count, then
 * compares every byte. needsRehash flags hashes made with fewer iterations than new ones get.
 */
#include "PasswordHash.h"
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {
QByteArray derive(const QString &secret, const QByteArray &salt, int iterations)
{
    // 32-byte output, the length of a SHA-256 digest.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secret.toUtf8(), salt, iterations, 32);
}

// The iteration count of a well-formed stored hash, 0 for anything else.
int iterationsOf(const QStringList &parts)
{
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2"))
        return 0;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // Non-numeric, zero, negative or above-MaxIterations counts give 0, so verify refuses them
    // before any derivation.
    return ok && iterations > 0 && iterations <= PasswordHash::MaxIterations ? iterations : 0;
}
}

QString PasswordHash::make(const QString &secret)
{
    if (secret.isEmpty())
        return QString();
    QByteArray salt(16, Qt::Uninitialized);
    // The 16 bytes are filled as four 32-bit words.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    return QStringLiteral("pbkdf2$%1$%2$%3")
        .arg(Iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(derive(secret, salt, Iterations).toBase64()));
}

bool PasswordHash::verify(const QString &stored, const QString &secret)
{
    if (stored.isEmpty())
        return secret.isEmpty();
    const QStringList parts = stored.split(QLatin1Char('$'));
    const int iterations = iterationsOf(parts);
    if (iterations == 0)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray actual = derive(secret, salt, iterations);
    // Compare in constant time.
    if (actual.size() != expected.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < actual.size(); ++i)
        diff |= uchar(actual[i]) ^ uchar(expected[i]);
    return diff == 0;
}

bool PasswordHash::needsRehash(const QString &stored)
{
    const int iterations = iterationsOf(stored.split(QLatin1Char('$')));
    // A hash with more iterations than Iterations is not flagged.
    return iterations > 0 && iterations < Iterations;
}

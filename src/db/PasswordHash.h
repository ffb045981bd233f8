#pragma once
#include <QString>

// Secrets (account-set passwords, operator passwords, hint answers) are kept as salted
// PBKDF2-SHA256 hashes: "pbkdf2$<iterations>$<salt base64>$<hash base64>". An empty stored text
// stands for an empty secret.
namespace PasswordHash {
QString make(const QString &secret);
bool verify(const QString &stored, const QString &secret);
}

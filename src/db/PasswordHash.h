#pragma once
#include <QString>

// Secrets (account-set passwords, operator passwords, hint answers) are kept as salted
// PBKDF2-SHA256 hashes: "pbkdf2$<iterations>$<salt base64>$<hash base64>". An empty stored text
// stands for an empty secret.
namespace PasswordHash {
constexpr int Iterations = 200000;      // for new and changed secrets
constexpr int MaxIterations = 5000000;  // a stored hash asking for more is refused unread

QString make(const QString &secret);
bool verify(const QString &stored, const QString &secret);
// True for a well-formed hash made with fewer iterations than new ones get: after a successful
// verify, store make(secret) in its place.
bool needsRehash(const QString &stored);
}

/*
 * Turns a lock password into the text that is stored and checks a typed password against such a
 * text. The stored form is four fields joined by '$': scheme, iteration count, Base64 salt and
 * Base64 key, so a check takes its parameters from the text itself. A stored text without the
 * scheme prefix is compared directly with what was typed.
 */
#include "Corestead/frame/LockPassword.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace playout {
namespace {

constexpr char kScheme[] = "pbkdf2-sha256";
constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr int kMaxIterations = 10000000;  // a hand-edited value cannot stall the lock dialog for minutes

bool ConstantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    // A size difference is noted up front, and the loop runs over the whole common length without
    // an early exit, so its duration does not depend on where the first difference lies.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QByteArray Derive(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, kKeyBytes);
}

}  // namespace

QString HashLockPassword(const QString& password)
{
    // A new random salt per call makes the same password give a different text each time, so two
    // hashes can't be compared as strings.
    QByteArray salt(kSaltBytes, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray key = Derive(password, salt, kIterations);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kScheme))
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

bool IsHashedLockPassword(const QString& stored)
{
    return stored.startsWith(QLatin1String(kScheme) + u'$');
}

bool VerifyLockPassword(const QString& stored, const QString& typed)
{
    if (!IsHashedLockPassword(stored))
        return ConstantTimeEquals(stored.toUtf8(), typed.toUtf8());
    const QStringList parts = stored.split(u'$');
    // Base64 has no '$', so a text written by HashLockPassword splits into exactly four parts.
    if (parts.size() != 4)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > kMaxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.size() != kKeyBytes)
        return false;
    return ConstantTimeEquals(Derive(typed, salt.decoded, iterations), key.decoded);
}

}  // namespace playout

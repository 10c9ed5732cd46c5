/*
 * Checks that hashing and verifying a lock password agree across three kinds of stored value: a
 * freshly salted hash, clear text, and text that carries the hash prefix but must be refused.
 * VerifyLockPassword takes the stored value first and the offered password second, and the form of
 * the stored value decides how the two are compared.
 */
#include "Corestead/frame/LockPassword.h"

#include <gtest/gtest.h>

using playout::HashLockPassword;
using playout::IsHashedLockPassword;
using playout::VerifyLockPassword;

TEST(LockPassword, HashesAreSaltedAndVerify)
{
    const QString first = HashLockPassword(QStringLiteral("on-air 1"));
    const QString second = HashLockPassword(QStringLiteral("on-air 1"));
    EXPECT_NE(first, second);  // a fresh salt each time
    EXPECT_TRUE(IsHashedLockPassword(first));
    EXPECT_FALSE(first.contains(QStringLiteral("on-air")));
    EXPECT_TRUE(VerifyLockPassword(first, QStringLiteral("on-air 1")));
    EXPECT_TRUE(VerifyLockPassword(second, QStringLiteral("on-air 1")));
    EXPECT_FALSE(VerifyLockPassword(first, QStringLiteral("on-air 2")));
    EXPECT_FALSE(VerifyLockPassword(first, QString()));
    EXPECT_TRUE(VerifyLockPassword(HashLockPassword(QString::fromUtf8("播出")), QString::fromUtf8("播出")));
}

TEST(LockPassword, ClearValuesOfOlderFilesStillCompare)
{
    EXPECT_FALSE(IsHashedLockPassword(QStringLiteral("1234")));
    EXPECT_TRUE(VerifyLockPassword(QStringLiteral("1234"), QStringLiteral("1234")));
    // A clear value has to match in full: neither a longer text that begins with 1234 nor a prefix
    // of it opens.
    EXPECT_FALSE(VerifyLockPassword(QStringLiteral("1234"), QStringLiteral("12345")));
    EXPECT_FALSE(VerifyLockPassword(QStringLiteral("1234"), QStringLiteral("123")));
    // No password configured: only an empty password opens, as before.
    EXPECT_TRUE(VerifyLockPassword(QString(), QString()));
    EXPECT_FALSE(VerifyLockPassword(QString(), QStringLiteral("x")));
}

TEST(LockPassword, MalformedHashesAcceptNothing)
{
    for (const char* stored : {"pbkdf2-sha256$", "pbkdf2-sha256$100$c2FsdA==", "pbkdf2-sha256$abc$c2FsdA==$a2V5",
                               "pbkdf2-sha256$0$c2FsdA==$a2V5", "pbkdf2-sha256$999999999$c2FsdA==$a2V5",
                               "pbkdf2-sha256$100$!!!$a2V5", "pbkdf2-sha256$100$c2FsdA==$a2V5"}) {
        EXPECT_FALSE(VerifyLockPassword(QString::fromLatin1(stored), QString())) << stored;
        // Offering the stored text itself as the password shows that a refused hash is not
        // compared as clear text, where equal strings would match.
        EXPECT_FALSE(VerifyLockPassword(QString::fromLatin1(stored), QString::fromLatin1(stored))) << stored;
    }
}

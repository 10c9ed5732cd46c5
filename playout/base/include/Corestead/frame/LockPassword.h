#pragma once
// The operator's screen-lock password as "LockScreen.ini" keeps it: a salted PBKDF2-SHA-256 hash,
//   "pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>",
// never the password itself. Files of older installations hold the password in the clear; such a value
// is still accepted and is replaced by its hash the first time the program reads it.
//
// Pure functions; any thread.
#include <QString>

namespace playout {

// A new salted hash of the password.
QString HashLockPassword(const QString& password);
// True for a value in the hashed form above (whatever its iteration count).
bool IsHashedLockPassword(const QString& stored);
// Whether `typed` is the password that `stored` holds, in either form. Comparisons take the same time
// wherever the texts differ. A malformed hashed value accepts nothing.
bool VerifyLockPassword(const QString& stored, const QString& typed);

}  // namespace playout

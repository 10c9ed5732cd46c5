#pragma once
// One copy host (playout server) as the media copy sees it: its disk shares, whether it is on, and
// where a local file of this station goes on it.
//
// Share convention: a server shares each media folder under the folder's own name (/srv/media as
// "media"), so a local file goes to the share named like one of the folders on its path. Names are
// compared with whole path components, ignoring case; the deepest folder that names a share wins.
// Without such a share, the first folder below "/" is taken as the share ("guessed share").
// Remote paths are share URLs: smb://host/share/ followed by the rest of the local path, every
// component percent-encoded and its case kept.
//
// Paths passed in are local POSIX paths of this station; paths starting with "smb://" are remote.
// Used by one thread at a time (the copy engine's, or the deletion worker's own object).
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace platform::shares {
class IShareClient;
}

class CShareFinder {
public:
    CShareFinder(QString host, std::shared_ptr<platform::shares::IShareClient> client);

    // 0 shares found; 2 no usable host text; 4 no disk share (or the listing failed); 5 the host is
    // not on the local /24 network or does not answer.
    int GetShareLocalPath();
    bool IsHostOnline(const QString& host);
    // The deepest enumerated share named like a folder of `local` (a file's own name is not a
    // folder unless `isFolder`). Out: the share's name as the server gives it, and the local folder
    // it stands for.
    bool FindShare(const QString& local, QString& name, QString& path, bool isFolder = false) const;
    // The first folder below "/": 0, or 2 for an empty, relative or ".." path or a file in "/".
    int GuessShare(const QString& local, QString& name, QString& path, bool isFolder = false) const;
    // 0 and the share URL, or 2 (empty or unusable path or host, a remote path, no share).
    int GetRemotePath(const QString& local, QString& remote, bool isFolder = false) const;

    // Local path or share URL.
    bool FileExists(const QString& path) const;
    // The folder part with a trailing "/".
    static QString GetFolderOfFile(const QString& path);
    // Size in bytes; 0 for an empty or missing path or a folder.
    std::int64_t QueryFileSize(const QString& path) const;
    // Makes the folders of a remote file below its share (never the share); true when the file's
    // folder exists afterwards. When the share itself cannot be reached, `shareError` receives the
    // error (a refused account, a server gone), else it stays 0.
    bool CreateFolderTree(const QString& remoteFile, int* shareError = nullptr) const;

    enum class Sameness { Missing, Same, Differs, NewerOnHost };
    // The host's copy against the local file: Same when both exist with the same name and size and
    // the host's copy is not older (whole seconds); NewerOnHost when the host's copy differs in size
    // and is newer (left alone: someone put another version there on purpose); Differs otherwise;
    // Missing when either is missing. `localTime`/`hostTime` receive the two times (seconds).
    Sameness CompareFiles(const QString& local, const QString& remote, std::int64_t* localTime = nullptr,
                          std::int64_t* hostTime = nullptr) const;
    bool IsSameFile(const QString& local, const QString& remote) const
    {
        return CompareFiles(local, remote) == Sameness::Same;
    }

    const QString& Host() const { return m_strHost; }
    const QStringList& Shares() const { return m_shares; }
    platform::shares::IShareClient& Client() const { return *m_client; }

private:
    QString m_strHost;
    QStringList m_shares;  // the host's disk shares, as listed
    std::shared_ptr<platform::shares::IShareClient> m_client;
};

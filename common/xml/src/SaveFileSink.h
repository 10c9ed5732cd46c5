#pragma once
// A file saved whole or not at all, written piece by piece (not part of the library's interface).
//
// The bytes go into a temporary file beside the target as they are made; Commit flushes it to disk
// and renames it over the target. A failed write (a full disk, a file size limit) is remembered:
// the pieces after it are dropped, Commit refuses, and the temporary is removed, so the old file
// stays whole. Dropping the sink without Commit removes the temporary as well.
#include <QSaveFile>
#include <QString>

#include <string_view>

namespace gearbin {

class SaveFileSink {
public:
    // Opens the temporary (after clearing those a killed save of the same file left). A failure to
    // open is the sink's first error.
    explicit SaveFileSink(const QString& path);
    SaveFileSink(const SaveFileSink&) = delete;
    SaveFileSink& operator=(const SaveFileSink&) = delete;

    // Appends the bytes; false once any write has failed.
    bool Write(std::string_view bytes);
    // True until something failed.
    bool Ok() const noexcept { return m_error.isEmpty(); }
    // Why the sink failed ("cannot save \"<path>\": <reason>"); empty while it has not.
    const QString& Error() const noexcept { return m_error; }
    // Flushes to disk and renames the temporary over the target. False (the error logged, the
    // temporary removed, the target unchanged) when a write, the flush or the rename failed.
    bool Commit();
    // Removes the temporary and leaves the target as it was.
    void Cancel();

private:
    void Fail(const QString& reason);

    QString m_path;
    QSaveFile m_file;
    QString m_error;
};

}  // namespace gearbin

#pragma once
// The list conversion dialog (command 10108): the operator picks a list of the older binary format and
// the store writes its converted copy beside it, "_new" before the file name's extension. The decision
// sequence is the pure ConvertList over a narrow store interface, so tests use a fake store.
//
// Threads: GUI thread only.
#include <QDialog>
#include <QString>

#include <functional>

class CCuefolioStorageObjectBase;
class QLineEdit;
class QPushButton;

namespace airvane {

// The three store operations a conversion needs.
class IListConversionStore {
public:
    virtual ~IListConversionStore() = default;
    virtual bool IsCuefolioFile(const QString& path) = 0;
    virtual bool ImportOldFile(const char* ansiPath) = 0;
    virtual bool SaveImportedFile(const QString& path) = 0;
};

// The real store behind that interface.
class StorageConversionAdapter final : public IListConversionStore {
public:
    explicit StorageConversionAdapter(CCuefolioStorageObjectBase& store) : m_store(store) {}
    bool IsCuefolioFile(const QString& path) override;
    bool ImportOldFile(const char* ansiPath) override;
    bool SaveImportedFile(const QString& path) override;

private:
    CCuefolioStorageObjectBase& m_store;
};

// "_new" before the extension of the file name ("/lists/day.ply" gives "/lists/day_new.ply"); a file
// name without extension gets it at its end ("/lists.old/day" gives "/lists.old/day_new"). Empty for
// an empty path.
QString NewListPath(const QString& oldPath);

// The import takes the path in GBK, at most this many bytes.
inline constexpr std::size_t kMaxAnsiPathBytes = 2047;

enum class ConvertOutcome { Invalid = 0, NoOldPath, NoStore, AlreadyNew, PathNotAnsi, ImportFailed, SaveFailed, Converted };

struct ConvertResult {
    ConvertOutcome outcome = ConvertOutcome::Invalid;
    QString message;  // what the operator is told; every outcome has one
};

// The conversion; `store` null means the host has none yet. Every failure is logged.
ConvertResult ConvertList(IListConversionStore* store, const QString& oldPath, const QString& newPath);

}  // namespace airvane

class CXDialogCuefolioConvert : public QDialog {
    Q_OBJECT
public:
    using ChooseFile = std::function<QString(QWidget* parent)>;
    using ShowMessage = std::function<void(const QString& caption, const QString& text)>;

    // `store` may be null (no store yet). `choose` empty: a file-open dialog for "*.ply" files.
    CXDialogCuefolioConvert(airvane::IListConversionStore* store, ShowMessage showMessage, ChooseFile choose = {},
                            QWidget* parent = nullptr);

    void OnBrowse();   // button 1016
    void OnConvert();  // button 1018

    QString OldPath() const { return m_strOldPath; }
    QString NewPath() const { return m_strNewPath; }
    QLineEdit* OldPathEdit() const { return m_editOld; }
    QLineEdit* NewPathEdit() const { return m_editNew; }
    airvane::ConvertOutcome LastOutcome() const { return m_lastOutcome; }

private:
    airvane::IListConversionStore* m_store;
    ShowMessage m_showMessage;
    ChooseFile m_choose;
    QString m_strOldPath;
    QString m_strNewPath;
    QLineEdit* m_editOld = nullptr;
    QLineEdit* m_editNew = nullptr;
    airvane::ConvertOutcome m_lastOutcome = airvane::ConvertOutcome::Invalid;
};

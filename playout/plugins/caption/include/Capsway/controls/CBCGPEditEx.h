#pragma once
// A caption dialog's single-line edit: remembers the text last applied and tells its dialog, after
// every change, whether the text now differs from it. Optionally a file-browse edit: a "..." button
// opens a file dialog that writes the chosen path into the edit.
//
// GUI thread only.
#include "Capsway/layers/Tracked.h"

#include <QLineEdit>
#include <QString>

#include <functional>

class QAction;

class CBCGPEditEx : public QLineEdit {
    Q_OBJECT
public:
    explicit CBCGPEditEx(QWidget* parent = nullptr);

    // The text now shown becomes the committed text; the changed flag clears.
    void CommitValue();
    bool IsChanged() const noexcept { return m_value.Changed(); }
    const QString& CommittedText() const noexcept { return m_value.Committed(); }

    // Turns the edit into a file-browse edit. The dialog starts in startFolder (the current path's
    // folder when the edit already names a file there); filter is in Qt's form
    // ("TGA Files (*.tga *.TGA);;All Files (*)").
    void EnableFileBrowseButton(const QString& startFolder, const QString& filter);
    bool IsFileBrowse() const noexcept { return m_browseAction != nullptr; }

    // Who asks the operator for a file: the platform's open-file dialog unless a test puts its own.
    // Answers an empty text when the operator cancelled.
    using FileChooser = std::function<QString(QWidget* parent, const QString& startFolder, const QString& filter)>;
    void SetFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }

    // The browse button's action: asks for a file, writes it into the edit and reports it (lParam 3).
    // A cancelled dialog changes nothing and reports nothing.
    virtual void OnBrowse();

signals:
    // WM_CTRL_EDIT_CHANGED: (1 when the text differs from the committed text else 0, 0 typed / 3 browsed).
    void EditChanged(int differs, int source);

private:
    void OnTextChanged(const QString& text);

    capsway::Tracked<QString> m_value;
    QAction* m_browseAction = nullptr;
    QString m_startFolder;
    QString m_filter;
    FileChooser m_chooser;
    bool m_browsing = false;
};

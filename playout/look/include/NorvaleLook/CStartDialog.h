#pragma once
// The splash shown while a program starts: "Image/Start.bmp" of the program folder (not the current
// folder, so a program started from elsewhere still finds it) with a progress text drawn on it.
// A missing picture leaves the text on the window's own background.
//
// Threads: GUI thread only.
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

class CStartDialog : public QWidget {
    Q_OBJECT
public:
    // `programFolder`: the folder that holds "Image/Start.bmp".
    explicit CStartDialog(const QString& programFolder, QWidget* parent = nullptr);

    void SetProgressText(const QString& text);
    void SetTextPosition(QPoint position) { m_textPos = position; }
    QString ProgressText() const { return m_strText; }
    bool HasPicture() const { return !m_bitmap.isNull(); }

    static QString PicturePath(const QString& programFolder);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont m_font;
    QPixmap m_bitmap;
    QPoint m_textPos{0, 0};
    QString m_strText;
};

#pragma once
// CXDrawPicture: the volume popup's channel button - one of three 24 x 24 pictures (both channels,
// left, right), stepping to the next on every click. The pictures are the module's resources
// `firstBitmap` + 0, 1, 2 (3023 for the output and media previews, 3160 for the input preview).
// GUI thread only.
#include <QPixmap>
#include <QWidget>

#include <map>

class CXDrawPicture : public QWidget {
    Q_OBJECT
public:
    explicit CXDrawPicture(int firstBitmap, QWidget* parent = nullptr);
    ~CXDrawPicture() override;

    // Shows the picture of `index` (0 when there is none for it) at once.
    void SetPictureIndex(int index);
    int PictureIndex() const { return m_index; }
    const QPixmap& Picture(int index) const;

signals:
    // WM_PICTURE_INDEX (1042): the new index after a click; connect queued (it was posted).
    void pictureIndex(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void LoadBitmaps(int firstBitmap);

    std::map<int, QPixmap> m_pictures;
    int m_index = 0;
};

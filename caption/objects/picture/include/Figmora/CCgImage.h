#pragma once
// CCgImage: the caption object that shows a still picture from a TGA or PNG file, or a timed list
// of pictures (its content list, stepped by live time). The picture is fitted to the object's size
// (smooth scaling; a picture of the object's own size is copied pixel for pixel) and handed to the
// compositor as the object's straight-alpha pixel array.
//
// Threads as for every caption object (CCgObject.h): the page lock keeps the command thread and
// the generation thread apart. Failures come back as 0 with a log line; a picture that cannot be
// decoded stays blank and is not read again every field.
#include "Figmora/CCgObject.h"
#include "Figmora/FrameSequence.h"

#include <QImage>
#include <QString>

#include <cstdint>

class CCgImage : public CCgObject {
    FIGMORA_DECLARE_DYNCREATE(CCgImage)

public:
    static constexpr int TGA_HEADER_LENGTH = 18;
    static constexpr int TGA_IMAGE_ID_LENGTH_ZERO = 0;
    static constexpr int TGA_COLOR_MAP_NOT_EXIST = 0;
    static constexpr int TGA_COLOR_MAP_EXIST = 1;
    static constexpr int TGA_IMAGE_TYPE_TRUE_COLOR_UNCOMPRESSED = 2;
    static constexpr int TGA_IMAGE_TYPE_TRUE_COLOR_COMPRESSED = 10;

    CCgImage();
    ~CCgImage() override;

    // The kind of a path: see figmora::GetPictureType (an absolute path to an existing file with
    // the exact extension "tga" or "png"; "card:video" in any case).
    static figmora::ImageType GetImageType(const QString& path);
    // The picture's size from the file's header (it is not decoded); 0 for another kind, a read
    // failure, or a picture far larger than the page can show (MaxPicturePixels), logged. Sets the
    // grown flag when the picture holds more pixels than the pixel array can.
    int GetMetrics(long& width, long& height, const QString& path);
    // The most pixels a picture of this object may hold: four pages, at least a UHD frame.
    std::int64_t MaxPicturePixels() const noexcept;

    using CCgObject::Init;
    // Prepares the object for the picture: its size read from the file (0 for another kind or a
    // failed read), the path as the single content item (from file), then with a context and a
    // positive size the context, the position (x, y) and the size limited to the page; 1. Without
    // a context 0.
    virtual int Init(const CgDrawContext* dc, long x, long y, const QString& path);
    // Draws the picture into the object: 1 when it was decoded; 0 for another kind or a failed
    // decode, the picture then blank and the same path not decoded again until it changes.
    int LoadFile(const QString& path);
    QString GetImageFile() const { return m_strImagePath; }
    // Fills the pixel array from the picture (then the anti-flicker filter) unless it is ready.
    int CreateDibMap();
    // From the current item, the first item whose live time is not 0 becomes current and its
    // picture the object's (items of live time 0 are skipped); 0 when none is left to show.
    int GetNextItemByLiveTime(int preview);
    // A new item's picture: a path equal to the current one changes nothing.
    virtual void OnNewItemContent(const QString& path);

    void Draw(QPainter& dc) override;
    int PreviewDo(int mode) override;
    int Doit() override;
    void Uninit() override;

    // The picture as it is drawn (object size, straight alpha); null before the first load.
    const QImage& GetPicture() const noexcept { return m_picture; }
    int IsLoaded() const noexcept { return m_bLoaded; }

protected:
    // Reads the picture and fits it to width x height; null and a log line (once per path) when it
    // cannot be decoded.
    QImage DecodeFitted(const QString& path, int width, int height);

    QString m_strImagePath;
    int m_bLoaded = 0;
    int m_bGrown = 0;
    QImage m_picture;         // stands where the object's bitmap stood
    QString m_strFailedPath;  // the last path that did not decode: not read again every field
    QString m_strLoadedPath;  // the file m_picture was drawn from
};

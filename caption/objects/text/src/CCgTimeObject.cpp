/*
 * Shows the local time as text, redrawn when the string changes. Two strings are kept apart:
 * m_strText holds the widest sample of the format and sets the size, while m_strShowText holds the
 * time to draw. Setting a format or font refreshes both, and Doit then checks the time window,
 * formats the current time and calls RenderShownText if the finished bitmap no longer matches.
 */
#include "Figmora/CCgTimeObject.h"

#include "Figmora/CgSurface.h"

#include <PlatformOs/FileTime.h>

#include <QPainter>

#include <array>

FIGMORA_IMPLEMENT_DYNCREATE(CCgTimeObject, CCgTextObject)

namespace {

// Position plus one is the format number, so the order must agree with the cases in Format. The
// second entry has no case of its own there and is handled by default.
constexpr std::array<const char*, 5> kFormats = {"hh:MM", "hh:MM:ss", "yyyy-mm-dd", "yyyy-mm-dd hh:MM:ss",
                                                 "yyyy-mm-dd hh:MM:ss.ms"};

QString Format(int index, const platform::LocalCalendarTime& t)
{
    switch (index) {
    case 1: return QString::asprintf("%02d:%02d", t.hour, t.minute);
    case 3: return QString::asprintf("%04d-%02d-%02d", t.year, t.month, t.day);
    case 4:
        return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    case 5:
        return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
                                 t.second, t.milliseconds);
    default: return QString::asprintf("%02d:%02d:%02d", t.hour, t.minute, t.second);
    }
}

}  // namespace

CCgTimeObject::CCgTimeObject()
{
    m_bNoFit = 1;
}

CCgTimeObject::~CCgTimeObject() = default;

// Gives 1 to 5 for a known format string and 2, hh:MM:ss, for anything else.
int CCgTimeObject::AdjTimeFormat(const QString& format)
{
    for (std::size_t i = 0; i < kFormats.size(); ++i)
        if (format == QLatin1String(kFormats[i]))
            return static_cast<int>(i) + 1;
    return 2;
}

QString CCgTimeObject::AdjTimeFormat(int index)
{
    if (index < 1 || index > static_cast<int>(kFormats.size()))
        return QStringLiteral("hh:MM:ss");
    return QLatin1String(kFormats[std::size_t(index - 1)]);
}

// A sample for measuring, not a real time: format 4 gives "6666-12-29 24:59:59". Sizing by it
// keeps the object from changing width as the digits change.
QString CCgTimeObject::GetMaxFormatString(int index)
{
    platform::LocalCalendarTime widest;
    widest.year = 6666;
    widest.month = 12;
    widest.day = 29;
    widest.hour = 24;
    widest.minute = 59;
    widest.second = 59;
    widest.milliseconds = 999;
    return Format(index, widest);
}

// Returns 0 and leaves out untouched when the clock cannot be read or the mode hides it now. Mode
// 1 shows all the time, mode 2 during minutes 0 to 4, mode 3 also during 30 to 34; other modes
// show nothing.
int CCgTimeObject::GetCurrentLocalTime(int index, QString& out)
{
    const auto now = platform::CalendarFromLocalFileTime(platform::LocalFileTime{LocalNowTicks()});
    if (!now)
        return 0;
    const int minute = now->minute;
    bool shows = false;
    switch (m_nShowMode) {
    case 1: shows = true; break;
    case 2: shows = minute < 5; break;
    case 3: shows = minute < 5 || (minute >= 30 && minute < 35); break;
    default: shows = false; break;
    }
    if (!shows)
        return 0;
    out = Format(index, *now);
    return 1;
}

void CCgTimeObject::SetTimeFormat(const QString& format)
{
    m_strTimeFormat = format;
    m_nTimeFormat = AdjTimeFormat(format);
    GetCurrentLocalTime(m_nTimeFormat, m_strShowText);
    SetFont(m_logFont);
}

// An index out of range corrects itself: 9 stores "hh:MM:ss" as the string, and SetFont derives
// format 2 from it.
void CCgTimeObject::SetTimeFormat(int index)
{
    m_nTimeFormat = index;
    m_strTimeFormat = AdjTimeFormat(index);
    GetCurrentLocalTime(m_nTimeFormat, m_strShowText);
    SetFont(m_logFont);
}

void CCgTimeObject::SetFont(LOGFONTW& lf)
{
    m_nTimeFormat = AdjTimeFormat(m_strTimeFormat);
    // Must precede the base SetFont, which would otherwise fit the object to the previous text.
    m_strText = GetMaxFormatString(m_nTimeFormat);
    CCgTextObject::SetFont(lf);
    GetCurrentLocalTime(m_nTimeFormat, m_strShowText);
    m_bDibMapReady = 0;  // the size or the font may have changed: draw afresh
}

void CCgTimeObject::SetAtr(FontAtrribute& attr)
{
    // The base gets a copy, so the caller's attributes stay unchanged.
    FontAtrribute copy = attr;
    m_nTimeFormat = AdjTimeFormat(m_strTimeFormat);
    GetCurrentLocalTime(m_nTimeFormat, m_strShowText);
    CCgTextObject::SetAtr(copy);
}

// Draws at once, without the time window or the comparison Doit makes. Returns 1 even when no
// surface could be made.
int CCgTimeObject::PreviewDo(int /*immediate*/)
{
    GetCurrentLocalTime(m_nTimeFormat, m_strShowText);
    m_bDibMapReady = 0;
    if (CreateBitmapDC()) {
        QPainter painter(&m_surface->Image());
        CgDrawContext context(&painter, m_hMeasureDC);
        MakeBitmap(context, 0, 0);
    }
    return 1;
}

// Draws m_strShowText and reads it back into the bitmap. The painter lives in its own block
// because it has to finish before the image is read.
int CCgTimeObject::RenderShownText()
{
    // A size changed since the last drawing needs a surface of the new size.
    if (!m_surface || m_surface->Width() != m_nWidth || m_surface->Height() != m_nHeight) {
        if (!CreateBitmapDC())
            return 0;
    } else {
        m_surface->Clear();
    }
    {
        QPainter painter(&m_surface->Image());
        CgDrawContext context(&painter, m_hMeasureDC);
        CCgTextObject::MakeBitmap(context, 0, 0);
    }
    m_bDibMapReady = 0;
    if (!ReadBackDibMap())
        return 0;
    WeakeFlicker(m_pDibMap.get(), m_nWidth, m_nHeight);
    // Recorded after a complete pass, so a failed one is not taken as drawn.
    m_strDrawnText = m_strShowText;
    return 1;
}

// The stop test comes first and also hides the object. Once running, the start test is skipped. A
// mode that hides the clock at this minute returns 0 but leaves it running, so it can reappear
// later.
int CCgTimeObject::Doit()
{
    if (TimeBeToStop()) {
        m_bVisible = 0;
        m_bRunningTime = 0;
        return 0;
    }
    if (!m_bRunningTime && !TimeBeToStart())
        return 0;
    m_bRunningTime = 1;
    if (!GetCurrentLocalTime(m_nTimeFormat, m_strShowText))
        return 0;
    // Fifty fields a second show the same second: draw only when the string changed.
    if (m_bDibMapReady && m_strShowText == m_strDrawnText && HasWholeDibMap())
        return 1;
    return RenderShownText();
}

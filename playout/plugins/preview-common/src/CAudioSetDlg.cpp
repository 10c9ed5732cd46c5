/*
 * Volume popups for the previews: a slider, its number and a channel button, with the host's
 * configuration as the store and the card or a player as the target. The base popup builds the
 * controls, reads the stored volume and handles each step; the subclasses decide where volume and
 * channel go, through ApplyVolume and ApplyChannel. A step runs through OnStep into the
 * configuration and then to ApplyVolume. The subclass constructors call InitVolume themselves, as
 * a call from the base constructor could not reach their overrides.
 */
#include "PeekCommon/CAudioSetDlg.h"

#include "PeekCommon/CXDrawPicture.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

#include <QHideEvent>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <atomic>

namespace peek {
namespace {

// One flag per variant, kept for the whole process, so a popup built again and again reports a bad
// stored volume once. The mask keeps the index inside the four entries.
std::atomic<bool>& OutOfRangeLogged(VolumeVariant variant)
{
    static std::atomic<bool> logged[4];
    return logged[static_cast<int>(variant) & 3];
}

}  // namespace

// Turns the channel button's picture index into the card's channel value: index 0 (both channels)
// gives 3, and so does any index other than 1 and 2.
unsigned ChannelMode(int index)
{
    switch (index) {
    case 1: return 1;
    case 2: return 2;
    default: return 3;
    }
}

unsigned VolumePercent(int volume)
{
    const int clamped = std::clamp(volume, 0, 255);
    // Adding 127 before the division rounds to the nearest percent: 128 gives 12927 / 255 = 50, 2
    // gives 327 / 255 = 1, and 255 gives 100.
    return static_cast<unsigned>((clamped * 100 + 127) / 255);
}

QString VolumeKey(VolumeVariant variant)
{
    switch (variant) {
    case VolumeVariant::Media: return QStringLiteral("PeekreelAudioVolumn");
    case VolumeVariant::Output: return QStringLiteral("PlayoutAudioVolumn");
    case VolumeVariant::Input: return QStringLiteral("CaptureAudioVolumn");
    default: return QString();
    }
}

// channelIndex is kept as a pointer and written on later clicks, so the variable must outlive the
// popup. It may be null; the button then starts at picture 0.
CVolumePopup::CVolumePopup(VolumeVariant variant, CDCBaseOutFrame* host, int* channelIndex, QWidget* parent)
    : QWidget(parent, Qt::Popup), m_host(host), m_channelIndex(channelIndex), m_variant(variant)
{
    // The press that closes the popup outside it is not replayed: a press on the volume button closes
    // the popup rather than building it anew.
    setAttribute(Qt::WA_NoMouseReplay);
    setObjectName(variant == VolumeVariant::Input ? QStringLiteral("3001")
                  : variant == VolumeVariant::Media ? QStringLiteral("3033")
                                                     : QStringLiteral("3032"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    m_number = new QLabel(this);
    m_number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_slider = new QSlider(Qt::Vertical, this);
    m_slider->setRange(0, 255);
    m_slider->setTickPosition(QSlider::NoTicks);
    m_slider->setFixedHeight(124);
    m_picture = new CXDrawPicture(variant == VolumeVariant::Input ? 3160 : 3023, this);
    if (variant == VolumeVariant::Input) {
        m_number->setObjectName(QStringLiteral("3150"));
        m_slider->setObjectName(QStringLiteral("3152"));
        m_picture->setObjectName(QStringLiteral("3151"));
    } else {
        m_number->setObjectName(variant == VolumeVariant::Media ? QStringLiteral("3004") : QStringLiteral("3020"));
        m_slider->setObjectName(QStringLiteral("3014"));
        m_picture->setObjectName(QStringLiteral("3015"));
    }
    layout->addWidget(m_number);
    layout->addWidget(m_slider, 0, Qt::AlignHCenter);
    layout->addWidget(m_picture, 0, Qt::AlignHCenter);
    m_picture->SetPictureIndex(m_channelIndex != nullptr ? *m_channelIndex : 0);
    connect(m_picture, &CXDrawPicture::pictureIndex, this, &CVolumePopup::OnChannel, Qt::QueuedConnection);
    adjustSize();
}

CVolumePopup::~CVolumePopup() = default;

// Call this once per popup: each call adds another pair of slider connections, and a step would
// then be applied twice.
void CVolumePopup::InitVolume(bool applyNow)
{
    const QString key = VolumeKey(m_variant);
    const long stored = m_host != nullptr ? m_host->GetLongValue(key, QStringLiteral("value")) : -1;
    // Without a host the value is -1, as for a missing entry, and becomes 0; a stored 300 becomes
    // 255.
    const int volume = static_cast<int>(std::clamp<long>(stored, 0, 255));
    // The exchange stands last, so the flag is used up only when there is a warning to write.
    if (volume != stored && m_host != nullptr && !OutOfRangeLogged(m_variant).exchange(true))
        m_host->LogWriteWarningW(0, QStringLiteral("Volume"),
                                 QStringLiteral("%1 %2 is outside 0..255 (missing: -1); %3 is used")
                                     .arg(key)
                                     .arg(stored)
                                     .arg(volume));
    m_volume = volume;
    {
        const QSignalBlocker block(m_slider);
        m_slider->setValue(volume);
    }
    m_number->setText(QString::number(volume));
    // Steps apply at once; the configuration is written when the slider is let go, or after a
    // step that was not a drag (a key or the wheel).
    connect(m_slider, &QSlider::valueChanged, this, &CVolumePopup::OnStep);
    connect(m_slider, &QSlider::sliderReleased, this, &CVolumePopup::Save);
    if (applyNow)
        ApplyVolume(volume);
}

void CVolumePopup::OnStep(int value)
{
    m_volume = value;
    m_number->setText(QString::number(value));
    // The value must be in the configuration before Save below, which would otherwise write the
    // previous one.
    if (m_host != nullptr)
        m_host->SetLongValue(VolumeKey(m_variant), value);
    ApplyVolume(value);
    // While a drag holds the slider down, saving is left to sliderReleased, so a long drag saves
    // once and not at every step.
    if (!m_slider->isSliderDown())
        Save();
}

void CVolumePopup::Save()
{
    if (m_host != nullptr)
        m_host->SaveCfg();
}

void CVolumePopup::OnChannel(int index)
{
    // A popup built later on the same variable starts with this picture; the index is not put into
    // the configuration here.
    if (m_channelIndex != nullptr)
        *m_channelIndex = index;
    ApplyChannel(index);
}

void CVolumePopup::ApplyChannel(int /*index*/) {}

void CVolumePopup::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit inactive();
}

}  // namespace peek

CAudioSetDlg::CAudioSetDlg(CDCBaseOutFrame* host, int* channelIndex, QWidget* parent)
    : CVolumePopup(peek::VolumeVariant::Output, host, channelIndex, parent)
{
    // The card gets the channel as well as the volume, so that it agrees with the picture the
    // popup opens with.
    if (m_host != nullptr)
        m_host->m_card.SetAudioChannel(peek::ChannelMode(channelIndex != nullptr ? *channelIndex : 0));
    InitVolume(true);
}

CAudioSetDlg::CAudioSetDlg(CDCBaseOutFrame* host, int* channelIndex, std::function<void(unsigned)> player,
                           QWidget* parent)
    : CVolumePopup(peek::VolumeVariant::Media, host, channelIndex, parent), m_player(std::move(player))
{
    InitVolume(false);  // the view gave the player its volume when it was set up
}

void CAudioSetDlg::ApplyVolume(int volume)
{
    // The player takes 0..100, the card the slider's own 0..255: at 128 the player gets 50 and the
    // card 128.
    if (Variant() == peek::VolumeVariant::Media) {
        if (m_player)
            m_player(peek::VolumePercent(volume));
    } else if (m_host != nullptr) {
        m_host->m_card.SetAudioVolumn(static_cast<unsigned>(volume));
    }
}

void CAudioSetDlg::ApplyChannel(int index)
{
    // For the media variant a click changes the picture and the caller's index, and nothing is
    // sent to the card.
    if (Variant() == peek::VolumeVariant::Output && m_host != nullptr)
        m_host->m_card.SetAudioChannel(peek::ChannelMode(index));
}

CInputAudioSetDlg::CInputAudioSetDlg(CDCBaseOutFrame* host, int* channelIndex, unsigned captureInput, QWidget* parent)
    : CVolumePopup(peek::VolumeVariant::Input, host, channelIndex, parent), m_input(captureInput)
{
    // InitVolume(true) calls ApplyVolume at once, which needs m_input; the initialiser list has
    // set it by now.
    InitVolume(true);
}

void CInputAudioSetDlg::ApplyVolume(int volume)
{
    if (m_host != nullptr)
        m_host->m_card.SetCaptureAudioVolumn(m_input, static_cast<unsigned>(volume), 200);
}

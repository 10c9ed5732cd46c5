#pragma once
// The volume popups of the three previews: a vertical volume slider 0 .. 255 (top loudest) with the
// value as a number, and under it the channel button (CXDrawPicture). It closes like any popup when
// the operator clicks elsewhere and then tells its view (`inactive`, WM_AUDIO_DLG_INACTIVE 1045).
//
//   variant   class               key                     volume goes to              channel goes to
//   media     CAudioSetDlg        "PeekreelAudioVolumn"   the player, in percent      nowhere (kept only)
//   output    CAudioSetDlg        "PlayoutAudioVolumn"    CNVCard::SetAudioVolumn     CNVCard::SetAudioChannel
//   input     CInputAudioSetDlg   "CaptureAudioVolumn"    CNVCard::SetCaptureAudio-   nowhere (kept only)
//                                                         Volumn(input, volume, 200)
//
// Every step of the slider applies the volume and shows it; the configuration is saved when the
// slider is let go (or after a key or wheel step), not per step. A stored volume outside 0 .. 255
// (-1 for a missing key) is brought into it, with one log line per key and process. Opening the
// output variant sets the card's channel mode from the view's kept index, so picture and card agree;
// the input variant leaves the program output alone. The channel index belongs to the view and
// outlives the popups.
//
// GUI thread only.
#include <QWidget>

#include <cstdint>
#include <functional>

class CDCBaseOutFrame;
class CXDrawPicture;
class QLabel;
class QSlider;

namespace peek {

enum class VolumeVariant { Invalid = 0, Media, Output, Input };

// Channel index (0 both, 1 left, 2 right) to the card's channel mode (3, 1, 2).
unsigned ChannelMode(int index);
// 0 .. 255 as the player's percent 0 .. 100, rounded.
unsigned VolumePercent(int volume);
QString VolumeKey(VolumeVariant variant);

// The popup of one variant. `channelIndex` is the view's and must outlive the popup.
class CVolumePopup : public QWidget {
    Q_OBJECT
public:
    CVolumePopup(VolumeVariant variant, CDCBaseOutFrame* host, int* channelIndex, QWidget* parent = nullptr);
    ~CVolumePopup() override;

    VolumeVariant Variant() const { return m_variant; }
    int Volume() const { return m_volume; }
    QSlider* Slider() const { return m_slider; }
    QLabel* Number() const { return m_number; }
    CXDrawPicture* ChannelPicture() const { return m_picture; }

signals:
    void inactive();  // WM_AUDIO_DLG_INACTIVE: the popup has closed

protected:
    // Reads the stored volume, sets the slider and applies it (the variant decides where).
    void InitVolume(bool applyNow);
    virtual void ApplyVolume(int volume) = 0;
    virtual void ApplyChannel(int index);
    void hideEvent(QHideEvent* event) override;

    CDCBaseOutFrame* m_host = nullptr;
    int* m_channelIndex = nullptr;

private:
    void OnStep(int value);
    void OnChannel(int index);
    void Save();

    VolumeVariant m_variant;
    QLabel* m_number = nullptr;
    QSlider* m_slider = nullptr;
    CXDrawPicture* m_picture = nullptr;
    int m_volume = 0;
};

}  // namespace peek

// The output and media previews' popup (templates 3032 and 3033).
class CAudioSetDlg : public peek::CVolumePopup {
    Q_OBJECT
public:
    // Output variant: the host's card takes volume and channel; opening sets the card's channel mode
    // from the view's index and applies the stored volume.
    CAudioSetDlg(CDCBaseOutFrame* host, int* channelIndex, QWidget* parent = nullptr);
    // Media variant: the player takes the volume in percent (its view applied the stored volume
    // already); the channel index is only kept.
    CAudioSetDlg(CDCBaseOutFrame* host, int* channelIndex, std::function<void(unsigned percent)> player,
                 QWidget* parent = nullptr);

protected:
    void ApplyVolume(int volume) override;
    void ApplyChannel(int index) override;

private:
    std::function<void(unsigned)> m_player;
};

// The input preview's popup (template 3001): the volume of the instance's own capture input.
class CInputAudioSetDlg : public peek::CVolumePopup {
    Q_OBJECT
public:
    CInputAudioSetDlg(CDCBaseOutFrame* host, int* channelIndex, unsigned captureInput, QWidget* parent = nullptr);

protected:
    void ApplyVolume(int volume) override;

private:
    unsigned m_input = 0;
};

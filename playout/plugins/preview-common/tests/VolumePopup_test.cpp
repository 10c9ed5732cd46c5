// The three volume popups on a host frame over the recording card library: where volume and channel
// go, the key they store, when the configuration is written, and an out-of-range stored volume.
#include "PeekCommon/CAudioSetDlg.h"
#include "PeekCommon/CXDrawPicture.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "CoresteadTest/RecordingCardLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using playout::fakes::CardCall;
using playout::fakes::Num;
using playout::fakes::Ptr;
using playout::fakes::RecordingCardLibrary;

namespace {

void* const kChannel = reinterpret_cast<void*>(0x5A5A);

class VolumeHost : public CDCBaseOutFrame {
public:
    using CDCBaseOutFrame::CDCBaseOutFrame;
    int LogWriteWarningW(std::uint32_t, const QString& tag, const QString& text) override
    {
        warnings << tag + QLatin1Char('|') + text;
        return 0;
    }
    QStringList warnings;
};

struct Fixture {
    explicit Fixture(const char* cfg)
    {
        EXPECT_TRUE(dir.isValid());
        QFile file(dir.path() + QStringLiteral("/Airvane.cfg"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cfg);
        file.close();
        host = std::make_unique<VolumeHost>(dir.path(), library);
        host->m_card.SetProgramChannelHandle(kChannel);
        library->ClearCalls();
    }
    // The stored value as the file on disk holds it now.
    QString OnDisk() const
    {
        QFile file(dir.path() + QStringLiteral("/Airvane.cfg"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
    QTemporaryDir dir;
    std::shared_ptr<RecordingCardLibrary> library = std::make_shared<RecordingCardLibrary>();
    std::unique_ptr<VolumeHost> host;
};

enum class Kind { Output, Media, Input };

struct VariantCase {
    const char* name;
    Kind kind;
    const char* key;
    // Card calls when the popup opens with the view's channel index 2 and 40 stored.
    std::vector<CardCall> opening;
    // Card calls for a slider step to 200.
    std::vector<CardCall> step;
    // Card calls when the channel button is clicked (index 2 -> 0).
    std::vector<CardCall> channel;
    std::vector<unsigned> playerPercents;  // media: what the player got for the step
};

std::unique_ptr<peek::CVolumePopup> Make(Kind kind, CDCBaseOutFrame* host, int* index, std::vector<unsigned>* player)
{
    switch (kind) {
    case Kind::Output: return std::make_unique<CAudioSetDlg>(host, index);
    case Kind::Media:
        return std::make_unique<CAudioSetDlg>(host, index, [player](unsigned percent) { player->push_back(percent); });
    case Kind::Input: return std::make_unique<CInputAudioSetDlg>(host, index, 1u);
    }
    return nullptr;
}

CardCall Call(const char* function, std::vector<playout::fakes::CardArg> args)
{
    return CardCall{function, std::move(args)};
}

class VolumeVariants : public ::testing::TestWithParam<VariantCase> {};

TEST_P(VolumeVariants, ApplyStoreAndSaveAsTheirVariantSays)
{
    const VariantCase& c = GetParam();
    const QByteArray cfg = QByteArray("<Airvane>\n<") + c.key + " value=\"40\"/>\n</Airvane>\n";
    Fixture f(cfg.constData());
    int index = 2;
    std::vector<unsigned> player;
    auto popup = Make(c.kind, f.host.get(), &index, &player);
    EXPECT_EQ(popup->Slider()->value(), 40);
    EXPECT_EQ(popup->Number()->text(), QStringLiteral("40"));
    EXPECT_EQ(popup->ChannelPicture()->PictureIndex(), 2) << "the picture reopens at the view's index";
    EXPECT_EQ(f.library->Calls(), c.opening);

    // A drag: every step applies and shows, the file is written once, on release.
    f.library->ClearCalls();
    popup->Slider()->setSliderDown(true);
    popup->Slider()->setValue(200);
    EXPECT_EQ(popup->Number()->text(), QStringLiteral("200"));
    EXPECT_EQ(f.library->Calls(), c.step);
    EXPECT_EQ(player, c.playerPercents);
    EXPECT_TRUE(f.OnDisk().contains(QStringLiteral("value=\"40\""))) << "not saved per step";
    popup->Slider()->setSliderDown(false);  // released
    EXPECT_TRUE(f.OnDisk().contains(QStringLiteral("%1 value=\"200\"").arg(QString::fromUtf8(c.key)))) << f.OnDisk().toStdString();
    // A key step (no drag) is saved at once; the top is loudest.
    popup->Slider()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(popup->Volume(), 255);
    EXPECT_TRUE(f.OnDisk().contains(QStringLiteral("value=\"255\"")));

    // The channel button: 2 -> 0, the view's index follows.
    f.library->ClearCalls();
    QTest::mouseClick(popup->ChannelPicture(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(index, 0);
    EXPECT_EQ(f.library->Calls(), c.channel);
}

INSTANTIATE_TEST_SUITE_P(
    Popups, VolumeVariants,
    ::testing::Values(
        VariantCase{"Output", Kind::Output, "PlayoutAudioVolumn",
                    {Call("PLAY_SetAudioChannel", {Num(2), Ptr(kChannel)}), Call("PLAY_SetAudioVolumn", {Num(40), Ptr(kChannel)})},
                    {Call("PLAY_SetAudioVolumn", {Num(200), Ptr(kChannel)})},
                    {Call("PLAY_SetAudioChannel", {Num(3), Ptr(kChannel)})},
                    {}},
        VariantCase{"Media", Kind::Media, "PeekreelAudioVolumn", {}, {}, {}, {78}},
        // The input preview's popup leaves the program output alone and sets its own input.
        VariantCase{"Input", Kind::Input, "CaptureAudioVolumn",
                    {Call("PLAY_SetCaptureAudioVolumn", {Ptr(kChannel), Num(1), Num(40), Num(200)})},
                    {Call("PLAY_SetCaptureAudioVolumn", {Ptr(kChannel), Num(1), Num(200), Num(200)})},
                    {},
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VolumePopup, AMissingOrWildVolumeIsBroughtIntoRangeAndLoggedOnce)
{
    struct Case {
        const char* cfg;
        int shown;
    };
    const Case cases[] = {{"<Airvane/>", 0}, {"<Airvane><PlayoutAudioVolumn value=\"300\"/></Airvane>", 255}};
    bool first = true;
    for (const auto& c : cases) {
        Fixture f(c.cfg);
        int index = 0;
        CAudioSetDlg popup(f.host.get(), &index);
        EXPECT_EQ(popup.Slider()->value(), c.shown) << c.cfg;
        EXPECT_EQ(popup.Number()->text(), QString::number(c.shown));
        const auto calls = f.library->Calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1], Call("PLAY_SetAudioVolumn", {Num(c.shown), Ptr(kChannel)}));
        EXPECT_EQ(f.host->warnings.size(), first ? 1 : 0) << c.cfg;
        first = false;
    }
    // One line per key and process, however often the popup opens.
    Fixture f("<Airvane/>");
    int index = 0;
    CAudioSetDlg again(f.host.get(), &index);
    EXPECT_TRUE(f.host->warnings.isEmpty());
}

TEST(VolumePopup, ClosingTellsTheView)
{
    Fixture f("<Airvane><PlayoutAudioVolumn value=\"10\"/></Airvane>");
    int index = 0;
    CAudioSetDlg popup(f.host.get(), &index);
    QSignalSpy closed(&popup, &peek::CVolumePopup::inactive);
    popup.show();
    popup.close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(popup.windowFlags().testFlag(Qt::Popup));
}

TEST(XDrawPicture, ThreeClicksComeBackAndSendOneTwoZero)
{
    CXDrawPicture picture(3023);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(picture.Picture(i).isNull()) << i;
    QSignalSpy sent(&picture, &CXDrawPicture::pictureIndex);
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(&picture, Qt::LeftButton);
    ASSERT_EQ(sent.count(), 3);
    EXPECT_EQ(sent[0][0].toInt(), 1);
    EXPECT_EQ(sent[1][0].toInt(), 2);
    EXPECT_EQ(sent[2][0].toInt(), 0);
    picture.SetPictureIndex(7);  // no picture for it
    EXPECT_EQ(picture.PictureIndex(), 0);
    CXDrawPicture input(3160);
    EXPECT_NE(input.Picture(0).toImage(), picture.Picture(0).toImage()) << "the input preview has its own";
}

}  // namespace

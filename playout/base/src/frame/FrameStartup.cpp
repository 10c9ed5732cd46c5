// The host frame's start-up (Initial), the switcher driver's creation and the release of everything
// start-up created, in the order the other objects rely on.
#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/playlist/BaseFrameMessages.h"
#include "Corestead/playlog/CPlayLogger.h"
#include "Corestead/frame/PlayLogFrameHost.h"
#include "Corestead/control/CPlayControlObject.h"
#include "FrameStorageHost.h"

#include "Corestead/playlist/CCuefolioStorageObject.h"
#include "Corestead/link/CImpulseDealer.h"
#include "Corestead/link/CNorvaleConsulter.h"
#include "Corestead/link/CNorvaleDispatcher.h"
#include "Corestead/link/CNorvaleSynchronizer.h"
#include "Corestead/link/CPlaybackTimeDealer.h"
#include "Corestead/link/CTimeStampDealer.h"
#include "Corestead/playlist/IPlaybackTimeDealer.h"
#include "Corestead/playlist/ITimeStampDealer.h"
#include "Corestead/log/CLogger.h"
#include "Corestead/card/ICardLibrary.h"
#include "Corestead/playlist/IStorageHost.h"
#include "Panes/MessageBox.h"
#include "Corestead/queue/NorvaleQueues.h"
#include "Corestead/switcher/SwitcherFactory.h"
#include "PlatformOs/Paths.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QRegularExpression>

#include <cstdlib>
#include <thread>

namespace {

// Brings the frame up in numbered steps and takes it down again in a fixed order. Initial uses the
// settings LoadConfig has stored; a missing card or an unreadable video mode ends it early, while
// a program channel that will not open only skips the steps that need it. Hooks set beforehand can
// replace the play logger, the link objects, the play-control server and the waiting.
// ReleaseStartupObjects first stops the threads that call into the frame, then frees the objects,
// with the diagnostic log last.
log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.base");
}

constexpr char kInitialTag[] = "CDCBaseOutFrame::Initial";
constexpr int kNoCaptureChannel = 255;
constexpr unsigned kRelayNumbers[] = {10, 11, 12, 0, 1, 20, 21};

QString Tag(const char* tag)
{
    return QString::fromLatin1(tag);
}

// The transport-stream record as it is filled before the card is asked for its settings.
void FillTsConfig(NV_TS_CONFIG& config, char* buffer1, char* buffer2)
{
    // All rows get the same eleven numbers. The buffers are only pointed to, so they must outlive
    // each use of the record; Initial keeps them as locals beside it for both card calls.
    const std::int32_t header[6] = {4097, 4096, 3000, 35, 11, 1};
    const std::int32_t row[11] = {260, 259, 257, 258, 257, 0, 0, 2, 2, 2000, 1};
    for (int i = 0; i < 6; ++i)
        config.header[i] = header[i];
    for (auto& r : config.rows)
        for (int i = 0; i < 11; ++i)
            r[i] = row[i];
    config.pBuffer1 = buffer1;
    config.pBuffer2 = buffer2;
}

// Wraps an object in the ownership type the hooks use, with a plain delete as its deleter, so
// objects made here and objects made by a hook can sit in the same members.
template <typename T>
playout::HookOwned<T> Owned(std::unique_ptr<T> object)
{
    return playout::HookOwned<T>(object.release(), [](T* p) { delete p; });
}

}  // namespace

// The link objects hold pointers into m_linkStates and m_consultResult, so those members must
// outlive them. Initial clears these records and attaches their events before it calls this.
playout::LinkObjects CDCBaseOutFrame::MakeLinkObjects()
{
    // The partner is the only peer the link talks to; this machine listens on every local address and
    // lets the system choose the source address of its own connection.
    playout::NorvaleLinkSettings settings;
    {
        // Address and port are copied in one locked step, so they belong to the same state of the
        // settings.
        std::lock_guard lock(m_csConfig);
        settings.peerAddress = m_strPlayServer2Ip;
        settings.port = m_strPlayServer2Port;
    }
    playout::LinkObjects objects;
    objects.consulter = Owned(std::make_unique<CNorvaleConsulter>(&m_linkStates[3], &m_consultResult));
    objects.impulseDealer = Owned(std::make_unique<CImpulseDealer>(&m_linkStates[0], &m_linkStates[1], &m_linkStates[3]));
    objects.dispatcher = Owned(std::make_unique<CNorvaleDispatcher>());
    auto synchronizer = std::make_unique<CNorvaleSynchronizer>(settings, &m_linkStates[0], &m_linkStates[1]);
    // Taken before ownership moves on, for the two address functions below. They work only while
    // the synchronizer lives, which is why GetIP and GetPort test m_pSynchronizer before calling
    // them.
    CNorvaleSynchronizer* link = synchronizer.get();
    objects.synchronizer = Owned(std::move(synchronizer));
    objects.ip = [link] { return link->GetIP(); };
    objects.port = [link] { return link->GetPort(); };
    return objects;
}

// Has to come before Initial, which looks at the hooks as it goes; one set later has no effect on
// objects already created.
void CDCBaseOutFrame::SetStartupHooks(playout::FrameStartupHooks hooks)
{
    m_hooks = std::move(hooks);
}

// A sleep hook takes the place of the real wait, here for both Initial and PlayoutMedia.
void CDCBaseOutFrame::CardPause(std::chrono::milliseconds duration)
{
    if (m_hooks.sleep)
        m_hooks.sleep(duration);
    else
        std::this_thread::sleep_for(duration);
}

// Initial registers this with the card as its source-event callback. It answers 0 and leaves the
// frame unchanged.
int CDCBaseOutFrame::source_event(void*)
{
    return 0;
}

// Returns 1 when start-up ran to its end, -1 without a card or a readable video mode, the card
// library's own code when the transport-stream settings fail, and 0 when the playlist store cannot
// be created. An early return leaves in place what was already created; ReleaseStartupObjects
// frees it. A 1 does not prove that the program channel, the queues or the link came up, since
// those failures are reported and start-up goes on.
int CDCBaseOutFrame::Initial()
{
    const QString tag = Tag(kInitialTag);

    // 1-3: common functions, the diagnostic log, the as-run log.
    m_pCommonFunctions = std::make_unique<CCommonFunctions>(this);
    // The log is set up before the first card call, so the steps below can already report their
    // failures.
    m_pLogger = std::make_unique<CLogger>();
    m_pLogger->SetFolder(platform::JoinPath(m_strRootDir, QStringLiteral("Log")));
    OpenLog(QStringLiteral("Airvane.log"));
    if (m_hooks.createPlayLogger)
        AdoptPlayLogger(m_hooks.createPlayLogger(*this));
    else
        AdoptPlayLogger(std::make_unique<CPlayLogger>(std::make_unique<playout::PlayLogFrameHost>(this)));

    // 4-5: the cards, and which one plays out.
    VXTOTEL_PROPERTY cards{};
    const int listResult = m_card.GetCardProperty(cards);
    m_card.GetTotalCardInfo();
    // A failed query counts as no card whatever the record holds. The cap at kMaxCards limits
    // cardIndex, which later indexes the card list.
    const int cardCount = listResult == 0 ? static_cast<int>(std::min<std::uint32_t>(cards.nCardCount, CNVCard::kMaxCards)) : 0;
    if (cardCount < 1) {
        LogWriteErrorW(0, tag, QStringLiteral("no card found (card library result %1)").arg(listResult));
        OnMessageBox(QString(), m_strText[16], MB_OK);
        return -1;
    }
    int cardIndex = 0;
    int videoChannel = 0;
    int audioChannel = 0;
    int captureChannel = kNoCaptureChannel;
    std::array<CaptureChannel, 2> captures{};
    {
        std::lock_guard lock(m_csConfig);
        // A number past the list, or a negative one (a missing setting reads -1), means the last card.
        cardIndex = m_nPlayoutCardNumber >= 0 && m_nPlayoutCardNumber < cardCount ? m_nPlayoutCardNumber : cardCount - 1;
        videoChannel = m_nPlayoutVideoChannel;
        audioChannel = m_nPlayoutAudioChannel;
        captureChannel = m_nCaptureChannelNumber;
        captures = {m_captureChannels[0], m_captureChannels[1]};
    }
    m_bVirtualCard = cards.cards[cardIndex].nCardType == CNVCard::kVirtualCardType ? 1 : 0;

    // 6: capture inputs.
    MEIDA_PROGRAM_INFO description{};
    // Declared at this level because description keeps pointers to these entries until
    // OpenProgramChannel has used them.
    std::array<CAPTURE_CHANNEL_INFO, 2> captureInfo{};
    std::array<bool, 2> captureFilled{false, false};
    // A selected channel whose video channel is -1, the value of a missing setting, counts as no
    // capture: no relay is set and description carries no inputs.
    const bool captureSelected = captureChannel >= 0 && captureChannel < static_cast<int>(m_captureChannels.size()) &&
                                 m_captureChannels[static_cast<std::size_t>(captureChannel)].videoChannel != -1;
    if (captureSelected) {
        // Both inputs are prepared, not just the selected one. The relays are all set before the
        // pause, so one second serves for all of them ahead of reading the modes.
        for (const CaptureChannel& capture : captures)
            for (unsigned relay : kRelayNumbers)
                m_card.SetVideoRelayMode(static_cast<unsigned>(capture.cardNumber), 1, relay);
        CardPause(std::chrono::milliseconds(1000));
        for (std::size_t i = 0; i < captures.size(); ++i) {
            unsigned mode = 0;
            // An input whose mode cannot be read is left out: its pointer in description stays
            // null and step 11 passes over it.
            if (m_card.GetVideoMode(&mode, static_cast<unsigned>(captures[i].cardNumber),
                                    static_cast<unsigned>(captures[i].videoChannel)) != 0)
                continue;
            captureInfo[i] = {static_cast<std::uint32_t>(i), mode, static_cast<std::uint32_t>(captures[i].videoChannel),
                              static_cast<std::uint32_t>(captures[i].audioChannel),
                              static_cast<std::uint32_t>(captures[i].cardNumber)};
            captureFilled[i] = true;
            description.pCapture[i] = &captureInfo[i];
        }
    }

    // 7: the playout channel's video mode.
    unsigned videoMode = 0;
    // Unlike a capture input, the playout channel must report its mode, because the program
    // channel is opened with it and GetVideoMode takes the frame size from it.
    if (m_card.GetVideoMode(&videoMode, static_cast<unsigned>(cardIndex), static_cast<unsigned>(videoChannel)) != 0) {
        LogWriteErrorW(0, tag, QStringLiteral("the video mode of card %1 channel %2 cannot be read").arg(cardIndex).arg(videoChannel));
        OnMessageBox(QString(), m_strText[15], MB_OK);
        return -1;
    }
    m_nVideoMode = static_cast<int>(videoMode);
    description.nVideoMode = videoMode;
    description.nVideoChannel = static_cast<std::uint32_t>(videoChannel);
    description.nAudioChannel = static_cast<std::uint32_t>(audioChannel);
    description.nCardNumber = static_cast<std::uint32_t>(cardIndex);

    // 8: transport-stream settings on a RunMode 1 machine.
    if (m_nRunMode == 1) {
        NV_TS_CONFIG config{};
        std::array<char, 128> buffer1{};
        std::array<char, 128> buffer2{};
        FillTsConfig(config, buffer1.data(), buffer2.data());
        // The same record passes through both calls: prepared by FillTsConfig, handed to this
        // read, then written back as the read left it. Either failure ends start-up before the
        // program channel is opened.
        if (const int result = m_card.GetLibrary().PLAY_GetTsConfig(&config, static_cast<unsigned>(cardIndex)); result != 0) {
            LogWriteErrorW(0, tag, QStringLiteral("Failded->GetConfigTS: %1").arg(result));
            OnMessageBox(QString(), QStringLiteral("Failded->GetConfigTS"), MB_OK);
            return result;
        }
        if (const int result = m_card.GetLibrary().PLAY_SetTsConfig(&config, static_cast<unsigned>(cardIndex)); result != 0) {
            LogWriteErrorW(0, tag, QStringLiteral("Failded->SetConfigTS: %1").arg(result));
            OnMessageBox(QString(), QStringLiteral("Failded->SetConfigTS"), MB_OK);
            return result;
        }
    }

    // 9: the program channel.
    bool channelOpen = m_hProgramChannel != nullptr;
    // A host that already holds a program channel keeps it: the handle is only passed on to
    // m_card, and the steps below treat it like a newly opened one.
    if (!channelOpen) {
        void* handle = nullptr;
        const int result = m_card.OpenProgramChannel(description, handle);
        // Success needs both: a result of 0 with a null handle is treated as a failure.
        if (result == 0 && handle != nullptr) {
            m_hProgramChannel = handle;
            channelOpen = true;
        } else {
            // There is no return here. Steps 10 to 14 are skipped, but the queues, the playlist
            // store, the switcher and play control are still set up.
            LogWriteErrorW(0, tag, QStringLiteral("the program channel cannot be opened (card library result %1)").arg(result));
            OnMessageBox(QString(), m_strText[15], MB_OK);
        }
    } else {
        m_card.SetProgramChannelHandle(m_hProgramChannel);
    }

    if (channelOpen) {
        // 10: the end-of-file event.
        const QString eventName = QStringLiteral("SDKEndEventName_0x%1_%2_%3_%4")
                                      .arg(reinterpret_cast<std::uintptr_t>(m_hProgramChannel), 0, 16)
                                      .arg(0)
                                      .arg(videoChannel)
                                      .arg(std::rand());
        // The name above joins the channel handle in hexadecimal, a fixed 0, the video channel and
        // a random number: handle 0x5a, channel 1 and random number 42 give
        // SDKEndEventName_0x5a_0_1_42.
        void* event = nullptr;
        const std::wstring wideName = eventName.toStdWString();
        if (m_card.InitialEndOfFilePlaybackEvent(wideName.c_str(), event) == 0)
            m_hEndOfFileEvent = static_cast<platform::Event*>(event);
        LogWriteInfoW(0, tag, QStringLiteral("SDKEvent:0x%1,").arg(reinterpret_cast<std::uintptr_t>(event), 0, 16) + eventName);

        // 11: the capture inputs' sources.
        for (std::size_t i = 0; i < captures.size(); ++i) {
            if (!captureFilled[i])
                continue;
            const CaptureChannel& c = captures[i];
            const auto card = static_cast<unsigned>(c.cardNumber);
            unsigned video = 0;
            // 0xFFFFFFFF marks a source that could not be read. After such a failure a configured
            // source is set anyway, while a missing setting is left alone, because its -1 casts to
            // the same value and the comparison finds no difference.
            if (m_card.GetVideoSource(card, &video, static_cast<unsigned>(c.videoChannel)) != 0)
                video = 0xFFFFFFFFu;
            if (video != static_cast<unsigned>(c.videoSource))
                m_card.SetVideoSource(card, static_cast<unsigned>(c.videoSource), static_cast<unsigned>(c.videoChannel));
            unsigned audio = 0;
            if (m_card.GetAudioSource(card, audio, static_cast<unsigned>(c.audioChannel)) != 0)
                audio = 0xFFFFFFFFu;
            if (audio != static_cast<unsigned>(c.audioSource))
                m_card.SetAudioSource(card, static_cast<unsigned>(c.audioSource), static_cast<unsigned>(c.audioChannel));
        }

        // 12: the first capture-source row.
        CaptureSourceControl(0);

        // 13: audio and picture options of the output.
        bool autoVolume = false, keepAspect = false;
        int volume = 0, endPicture = 0;
        {
            // The options are copied so that m_csConfig is not held during the card calls below.
            std::lock_guard lock(m_csConfig);
            autoVolume = m_bAutoAudioVolume;
            keepAspect = m_bKeepAspectRatio;
            volume = m_nPlayoutAudioVolumn;
            endPicture = m_nFinishPlayOnEndPicMode;
        }
        m_card.SetVolumnAutoAdjust(autoVolume ? 1 : 0, 20);
        m_card.SetAudioPlayBackMode(2);
        for (unsigned window = 1; window <= 3; ++window)
            m_card.SetWindowRatioAutoAdjust(keepAspect ? 1 : 0, window);
        m_card.SetAudioVolumn(static_cast<unsigned>(volume));
        if (endPicture != 0)
            m_card.SetDefaultScreenOnMediaEnd(1, 0);

        // 14: the source-event callback.
        m_card.SetSourceEventCallback(reinterpret_cast<void*>(&CDCBaseOutFrame::source_event), this);
    }

    // 15: the link queues and events.
    m_bQueuesInitialised = Init_globals_for_modules_communication();
    // A failure is reported but does not stop start-up. The flag tells ReleaseStartupObjects
    // whether there is anything to undo.
    if (!m_bQueuesInitialised) {
        LogWriteErrorW(0, tag, QStringLiteral("Init_globals_for_modules_communication() failed!"));
        OnMessageBox(QString(), QStringLiteral("Init_globals_for_modules_communication() failed!"), MB_OK);
    }

    // 16: watchdog and link objects on a playout machine.
    using playout::GetLinkEvent;
    using playout::LinkEventId;
    // LoadConfig limits the run mode to 0 to 3, so the other branch serves modes 0 and 2, which
    // get neither watchdog nor link objects.
    if (m_nRunMode == 1 || m_nRunMode == 3) {
        StartCuefolioTimer();
        // Value and event are set together under the record's own lock. This comes before the link
        // objects receive pointers to the records, so they do not start from a leftover value.
        auto setRecord = [](LinkState& record, platform::Event* event) {
            std::lock_guard lock(record.lock);
            record.value = 0;
            record.event = event;
        };
        setRecord(m_linkStates[0], GetLinkEvent(LinkEventId::Connection));
        setRecord(m_linkStates[1], GetLinkEvent(LinkEventId::TimeOut));
        setRecord(m_linkStates[3], GetLinkEvent(LinkEventId::LinkAlive));
        setRecord(m_consultResult, GetLinkEvent(LinkEventId::ConsultResult));
        try {
            m_linkObjects = m_hooks.createLinkObjects ? m_hooks.createLinkObjects(*this) : MakeLinkObjects();
        } catch (const std::exception& e) {
            // Without the link this machine still plays; it just has no partner.
            LogWriteErrorW(0, tag, QStringLiteral("the master/backup link cannot be set up (%1); this machine runs alone")
                                       .arg(QString::fromUtf8(e.what())));
            // Emptying the set makes the four pointers below null, so that code such as GetIP
            // takes its path for a machine without a link.
            m_linkObjects = {};
        }
        // Plain pointers for use by the frame; ownership stays in m_linkObjects, and
        // ReleaseStartupObjects clears them one by one.
        m_pConsulter = m_linkObjects.consulter.get();
        m_pImpulseDealer = m_linkObjects.impulseDealer.get();
        m_pDispatcher = m_linkObjects.dispatcher.get();
        m_pSynchronizer = m_linkObjects.synchronizer.get();
    } else {
        std::lock_guard lock(m_consultResult.lock);
        // No consulter is created in these modes, so the record gets a fixed value here. The
        // playlist store below receives its address in either case.
        m_consultResult.value = 100;
        m_consultResult.event = GetLinkEvent(LinkEventId::ConsultResult);
    }

    // 17: the playlist store.
    try {
        // Made before the store, which gets a plain pointer to it and so has to be freed first.
        m_storageHost = std::make_unique<StorageHost>(*this);
        // The store carries the play clock and the on-air time code to the backup through its two
        // dealers; it keeps them only on a machine that links (RunMode not 0).
        const bool links = m_nRunMode != 0;
        m_pStorage = std::make_unique<CCuefolioStorageObject>(
            m_storageHost.get(), &m_consultResult, links ? std::make_unique<CPlaybackTimeDealer>() : nullptr,
            links ? std::make_unique<CTimeStampDealer>() : nullptr);
    } catch (const std::exception& e) {
        LogWriteErrorW(0, tag, QStringLiteral("the playlist store cannot be created: ") + QString::fromUtf8(e.what()));
        // Ends start-up before the switcher driver and the play-control server exist.
        return 0;
    }

    // 18: the switcher driver.
    CreateSwitcher();

    // 19: the play-control server. The configuration names no address of this machine, so it listens
    // on every local IPv4 address and its allow-list decides who is served.
    if (m_hooks.createPlayControl) {
        m_pPlayControl = m_hooks.createPlayControl(*this);
    } else {
        int port = 0;
        {
            std::lock_guard lock(m_csConfig);
            port = m_nPlayControlPort;
        }
        auto server = std::make_unique<CPlayControlObject>(this);
        // Taken now because server is empty after the move below.
        CPlayControlObject* const started = server.get();
        // Owned by the frame before it listens: a client that connects at once already finds it.
        m_pPlayControl = std::move(server);
        started->SetPortAndIP(port, QString());
    }
    return 1;
}

// Ends only the watchdog; the other objects stay until ReleaseStartupObjects.
int CDCBaseOutFrame::Uninitial()
{
    StopCuefolioTimer();
    return 1;
}

// Copies the settings under m_csConfig, builds the driver without the lock and stores it under the
// lock again, so a driver that is slow to create does not hold up other users of the settings. The
// driver in place remains available until then.
int CDCBaseOutFrame::CreateSwitcher()
{
    QString model;
    int port = 0;
    {
        std::lock_guard lock(m_csConfig);
        model = m_strSwitcherModule;
        port = m_nComNumber;
    }
    playout::SwitcherEnvironment environment;
    // The tables beside this frame's program, so a copied run folder brings its own.
    environment.tableFolder = platform::JoinPath(m_strProgramFolder, QStringLiteral("Switcher"));
    environment.serialDevices = GetSerialDeviceOverrides();
    std::shared_ptr<CSwitcher> driver = playout::CreateSwitcherForModel(model, port, std::move(environment));
    std::lock_guard lock(m_csConfig);
    // Driver and model change in one locked step, since UpdateConfig compares the two states to
    // decide on a rebuild. A switch under way keeps its own reference to the old driver.
    m_pSwitcher = std::move(driver);
    m_strSwitcherModel = model;
    return 1;
}

playout::SerialDeviceMap CDCBaseOutFrame::GetSerialDeviceOverrides() const
{
    // "SerialDevices" maps port numbers to devices (USB adapters): <Port number="1" device="/dev/ttyUSB0"/>.
    playout::SerialDeviceMap overrides;
    QStringList numbers, devices;
    GetChildStringValue(QStringLiteral("SerialDevices"), QStringLiteral("number"), numbers, QStringLiteral("device"), devices);
    // Number and device of one entry are matched by their position in the two lists.
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        bool ok = false;
        const int number = numbers[i].toInt(&ok);
        // A usable entry has a whole number of at least 1 and a device path that begins with a
        // slash: "COM1" fails toInt and "0" fails the range. A bad entry is logged and skipped
        // without losing the others.
        if (!ok || number < 1 || devices[i].isEmpty() || !devices[i].startsWith(u'/')) {
            LOG4CPLUS_WARN(Logger(), QStringLiteral("SerialDevices entry %1 (\"%2\" -> \"%3\") is not usable; ignored")
                                         .arg(i + 1)
                                         .arg(numbers[i], devices[i])
                                         .toStdString());
            continue;
        }
        // When a number appears twice, the later entry wins.
        overrides[number] = devices[i].toStdString();
    }
    return overrides;
}

std::int64_t CDCBaseOutFrame::GetDelay()
{
    // The link measures no offset: 0 in every case.
    return 0;
}

std::string CDCBaseOutFrame::GetIP()
{
    // The plain pointer is tested first because it is cleared before the synchronizer is
    // destroyed, while the ip function itself stays in m_linkObjects. A hook may also supply a set
    // without that function; the fixed text is returned then too.
    if (m_pSynchronizer != nullptr && m_linkObjects.ip)
        return m_linkObjects.ip();
    return "127.0.0.1";
}

std::string CDCBaseOutFrame::GetPort()
{
    if (m_pSynchronizer != nullptr && m_linkObjects.port)
        return m_linkObjects.port();
    return "1";
}

QStringList CDCBaseOutFrame::GetPlayControlAllowList() const
{
    // A missing key and an empty one differ: without the key the default list applies, while a key
    // that holds nothing gives an empty list. Commas and white space both separate, and a run of
    // them counts once, so "a, b  c" gives three entries.
    if (!m_cfgDocument.HasKey(QStringLiteral("PlayControlAllow")))
        return playout::DefaultPlayControlAllowList();
    return GetStringValue(QStringLiteral("PlayControlAllow")).split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
}

int CDCBaseOutFrame::GetPlayControlMaxClients() const
{
    // 0, negative numbers and the -1 of a missing setting all lead to the default.
    const long configured = m_cfgDocument.GetLongValue(QStringLiteral("PlayControlMaxClients"), QStringLiteral("value"));
    return configured > 0 ? static_cast<int>(configured) : playout::kDefaultPlayControlMaxClients;
}

void CDCBaseOutFrame::AdoptPlayLogger(playout::HookOwned<CPlayLogger> logger)
{
    // Cleared before the assignment destroys the old logger and set once the new one is in place,
    // so that code run during the change finds null and not an object being destroyed.
    m_pPlayLogger = nullptr;
    m_playLoggerOwner = std::move(logger);
    m_pPlayLogger = m_playLoggerOwner.get();
}

void CDCBaseOutFrame::AdoptPlayLogger(std::unique_ptr<CPlayLogger> logger)
{
    AdoptPlayLogger(playout::HookOwned<CPlayLogger>(logger.release(), [](CPlayLogger* p) { delete p; }));
}

// Can follow an Initial that stopped halfway: resetting an empty pointer does nothing, and the
// other members are tested first. The order matters, as later objects serve earlier ones while
// those shut down.
void CDCBaseOutFrame::ReleaseStartupObjects()
{
    // Threads that call into the frame go first: the watchdog and the play-control server.
    StopCuefolioTimer();
    // Only stops the server; the object itself is freed further down, after the store and the link
    // objects.
    if (m_pPlayControl)
        m_pPlayControl->StopServer();
    // The card's callbacks carry the frame's address: a channel the host left open is closed here.
    if (void* channel = m_card.GetProgramChannelHandle(); channel != nullptr) {
        LOG4CPLUS_WARN(Logger(), "the program channel is still open at the frame's end; closing it");
        // The callback is removed before the channel closes, so that closing it does not call into
        // a frame being taken down.
        m_card.SetSourceEventCallback(nullptr, nullptr);
        m_card.CloseProgramChannel(channel);
        m_hProgramChannel = nullptr;
        m_hEndOfFileEvent = nullptr;
    }

    m_pPlayLogger = nullptr;
    m_playLoggerOwner.reset();

    // The store, then the link objects in the order they were made, each with its threads joined,
    // while the diagnostic log still takes their last lines.
    m_pStorage.reset();
    m_storageHost.reset();
    // Here and below, the plain pointer is cleared before its object is destroyed, so a test such
    // as the one in GetIP already fails while the object goes.
    m_pConsulter = nullptr;
    m_linkObjects.consulter.reset();
    m_pImpulseDealer = nullptr;
    m_linkObjects.impulseDealer.reset();
    m_pDispatcher = nullptr;
    m_linkObjects.dispatcher.reset();
    m_pSynchronizer = nullptr;
    m_linkObjects.synchronizer.reset();
    // The link queues go after the link objects, and only if they were initialised. Clearing the
    // flag keeps a second call from releasing them again.
    if (m_bQueuesInitialised) {
        Uninit_globals_for_modules_communication();
        m_bQueuesInitialised = false;
    }

    m_pCommonFunctions.reset();
    m_pPlayControl.reset();
    {
        std::lock_guard lock(m_csConfig);
        // Done under m_csConfig because SwitcherControl copies this pointer under the same lock. A
        // switch still under way holds its own reference, and the driver then ends with it.
        m_pSwitcher.reset();
    }
    // Last: the server and the switcher driver still log while they go.
    if (m_pLogger)
        m_pLogger->Close();
    m_pLogger.reset();
}

// ---- The play-control server's host ------------------------------------------------------------

void CDCBaseOutFrame::PlayControlLogInfo(const QString& tag, const QString& text)
{
    LogWriteInfoW(0, tag, text);
}

void CDCBaseOutFrame::PlayControlLogWarning(const QString& tag, const QString& text)
{
    LogWriteWarningW(0, tag, text);
}

void CDCBaseOutFrame::SendToPlaylist(short id, long wParam, long lParam)
{
    // Uses the same message route to the playlist as the watchdog.
    SendMsg(kCuefolioSysName, id, wParam, lParam);
}

bool CDCBaseOutFrame::GetCuefolioLoop()
{
    std::lock_guard lock(m_csConfig);
    return m_bCuefolioLoop;
}

// Returns true when nothing had to be written or when both the change and the save succeeded. The
// mirror is set first, so GetCuefolioLoop gives the new state even if saving fails.
bool CDCBaseOutFrame::SetCuefolioLoop(std::int32_t loop)
{
    {
        std::lock_guard lock(m_csConfig);
        m_bCuefolioLoop = loop != 0;
    }
    // The value goes to the configuration as the client sent it; the mirror above holds the flag.
    // Clients repeat their loop state freely, so the file is rewritten only when the value changes.
    const QString key = QStringLiteral("CuefolioLoop");
    // Compared as text with the number sent: a stored "1" and a loop of 1 need no write, while a 2
    // after it is written although the flag stays on.
    if (m_cfgDocument.HasKey(key) && GetStringValue(key) == QString::number(loop))
        return true;
    return SetLongValue(key, static_cast<long>(loop)) != 0 && SaveCfg() != 0;
}

int CDCBaseOutFrame::SetPlaybackPreviewCopy(const _PREVIDW_PARAM& param)
{
    return m_card.SetPlaybackPreview_Copy(param);
}

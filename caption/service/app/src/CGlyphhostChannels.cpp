#include "Glyphhost/CGlyphhostChannels.h"

#include "Figmora/CCgObject.h"
#include "Figmora/CgProjectPackageLoader.h"
#include "PlatformOs/NamedEvent.h"
#include "Typeplan/QtTextLayer.h"

namespace glyphhost {

namespace {

// One real text layer serves all eight channels: it caches measurements and outlines per font and
// text and is safe on several threads, so the channels share what each of them measured.
std::shared_ptr<ICgTextMeasurer> ServiceTextLayer()
{
    static const auto layer = std::make_shared<typeplan::QtTextLayer>();
    return layer;
}

// The time base of a client-paced channel: a frame period passes each time the client answers
// a page. Now() is the last deadline reached, so the generator never finds itself late and never
// skips a frame index; WaitUntil waits for one answer per deadline, however long the client takes.
// A page the client has not taken has not aired, and the frames (moving text with them) must not
// run on past it: a deadline taken as reached after a time-out put the pages one frame ahead of the
// answers for good, and a longer silence had pages made and dropped for want of a free block, the
// text jumping on by them when the client came back.
class ClientPacedFrameClock final : public ICgFrameClock {
public:
    explicit ClientPacedFrameClock(platform::NamedEvent& back) : m_back(back) {}

    std::chrono::nanoseconds Now() const override { return m_reached.load(); }

    bool WaitUntil(std::chrono::nanoseconds deadline, std::stop_token stop) override
    {
        if (deadline <= m_reached.load())
            return !stop.stop_requested();
        // Short slices, so a stop (a resize, a release, the client's connection lost) never waits
        // out a silent client.
        while (!stop.stop_requested()) {
            if (m_back.Wait(std::chrono::milliseconds(10)))
                break;
        }
        if (stop.stop_requested())
            return false;
        m_reached = deadline;
        return true;
    }

private:
    platform::NamedEvent& m_back;
    std::atomic<std::chrono::nanoseconds> m_reached{std::chrono::nanoseconds(0)};
};

}  // namespace

CGlyphhostChannels::CGlyphhostChannels(std::mutex& serviceLock, CloseFn closeConnection, std::string namePrefix,
                                       LogFn log)
    : m_serviceLock(serviceLock), m_close(std::move(closeConnection)), m_prefix(std::move(namePrefix)),
      m_log(std::move(log))
{
    for (auto& channel : m_channels) {
        channel.page = std::make_unique<CCGPageSever>();
        channel.renderer = std::make_unique<CCgPageSeverRenderer>(*channel.page);
    }
}

CGlyphhostChannels::~CGlyphhostChannels()
{
    FreeAllCgChannels();
}

void CGlyphhostChannels::Log(const QString& text) const
{
    if (m_log)
        m_log(text);
}

bool CGlyphhostChannels::InitRenderer(Channel& channel, int index)
{
    CCGPageSever& page = *channel.page;
    if (!page.Init(ServiceTextLayer(), m_width, m_height, PAGERUNMODE_SHAREMEMORY, {0, 0}, nullptr,
                   1.0f))
        return false;
    page.SetMaxPageSize(m_width, m_height);
    page.SetPackageLoader(std::make_shared<CgProjectPackageLoader>());
    page.SetSharebufferName(FrameBlockBaseName(m_prefix, index));
    page.SetTimeCtrShareMemName(ListBlockBaseName(m_prefix, index));
    page.SetSmallLanTextReadOrd(m_textOrder == 1 ? 1 : 0);
    page.SetBeUseGdi(m_textOrder == 1 ? 1 : 0);
    return true;
}

bool CGlyphhostChannels::InitCgChannels(int textOrder)
{
    bool allEvents = true;
    {
        std::lock_guard lock(m_serviceLock);
        m_textOrder = textOrder;
        for (int i = 0; i < kGlyphhostChannels; ++i) {
            Channel& channel = m_channels[std::size_t(i)];
            InitRenderer(channel, i);
            channel.key = 0;
            // A dead run's events of the same name are taken over as they are; binding resets them.
            std::string error;
            if (!channel.readEvent)
                channel.readEvent = platform::NamedEvent::Create(ReadEventName(m_prefix, i),
                                                                 platform::ResetMode::Auto, false, error);
            if (channel.readEvent && !channel.backEvent)
                channel.backEvent = platform::NamedEvent::Create(BackEventName(m_prefix, i),
                                                                 platform::ResetMode::Auto, false, error);
            if (!channel.readEvent || !channel.backEvent) {
                allEvents = false;
                Log(QString::asprintf("CG channel %d has no events and will not be bound: %s", i, error.c_str()));
            }
        }
    }
    Log(QStringLiteral("CG channel initial"));
    return allEvents;
}

std::optional<int> CGlyphhostChannels::AllocCgChannel(std::int32_t key)
{
    if (key == 0)
        return std::nullopt;
    std::lock_guard lock(m_serviceLock);
    for (int i = 0; i < kGlyphhostChannels; ++i) {
        Channel& channel = m_channels[std::size_t(i)];
        if (channel.key != 0 || !channel.readEvent || !channel.backEvent)
            continue;
        // A released renderer gave up its frame; it is set up afresh at the current canvas.
        if (!InitRenderer(channel, i))
            return std::nullopt;
        CCGPageSever& page = *channel.page;
        if (!page.CreateSharebuffer())
            return std::nullopt;
        if (!page.CreateTimeCtrShareBuffer()) {
            page.DestroySharebuffer();
            return std::nullopt;
        }
        // A new client starts on the service's clock until it asks for its own pacing.
        channel.clientPaced = false;
        page.SetFrameClock(nullptr);
        // Signals left from the previous client (or a dead run) must not wake the new one.
        channel.readEvent->Reset();
        channel.backEvent->Reset();
        channel.key = key;
        page.SetNewPageObsver(this, i);
        return i;
    }
    return std::nullopt;
}

bool CGlyphhostChannels::FreeLocked(int index)
{
    Channel& channel = m_channels[std::size_t(index)];
    const std::int32_t key = channel.key.exchange(0);
    if (key != 0 && m_close)
        m_close(key);
    // The key is 0 first, so a generator about to wait in OnNewPage returns at once; one already
    // waiting is woken here, and Uninit never waits out a client that stopped answering.
    if (channel.backEvent)
        channel.backEvent->Set();
    CCGPageSever& page = *channel.page;
    page.Uninit();
    page.DestroySharebuffer();
    page.DestroyTimeCtrShareBuffer();
    page.SetNewPageObsver(nullptr, index);
    return key != 0;
}

void CGlyphhostChannels::FreeCgChannel(int channel)
{
    if (channel < 0 || channel >= kGlyphhostChannels)
        return;
    std::lock_guard lock(m_serviceLock);
    if (m_channels[std::size_t(channel)].key == 0)
        return;  // a free channel is left alone
    FreeLocked(channel);
}

bool CGlyphhostChannels::FreeCgChannelByKey(std::int32_t key)
{
    if (key == 0)
        return false;
    std::lock_guard lock(m_serviceLock);
    for (int i = 0; i < kGlyphhostChannels; ++i)
        if (m_channels[std::size_t(i)].key == key)
            return FreeLocked(i);
    return false;
}

void CGlyphhostChannels::FreeAllCgChannels()
{
    std::lock_guard lock(m_serviceLock);
    for (int i = 0; i < kGlyphhostChannels; ++i) {
        FreeLocked(i);
        Channel& channel = m_channels[std::size_t(i)];
        if (channel.readEvent) {
            platform::NamedEvent::Remove(channel.readEvent->Name());
            channel.readEvent.reset();
        }
        if (channel.backEvent) {
            platform::NamedEvent::Remove(channel.backEvent->Name());
            channel.backEvent.reset();
        }
    }
}

std::int32_t CGlyphhostChannels::GetChannelKey(int channel) const
{
    if (channel < 0 || channel >= kGlyphhostChannels)
        return 0;
    return m_channels[std::size_t(channel)].key;
}

void CGlyphhostChannels::SetBackEvent(int channel)
{
    if (channel < 0 || channel >= kGlyphhostChannels)
        return;
    Channel& c = m_channels[std::size_t(channel)];
    // A paced generator waits in its clock, which stops on request; a kick would count as an
    // answer and air a page ahead of the card.
    if (c.clientPaced && c.key != 0)
        return;
    if (c.backEvent)
        c.backEvent->Set();
}

void CGlyphhostChannels::SetClientPaced(int channel, bool paced)
{
    if (channel < 0 || channel >= kGlyphhostChannels)
        return;
    Channel& c = m_channels[std::size_t(channel)];
    if (!c.backEvent)
        return;
    c.clientPaced = paced;
    c.page->SetFrameClock(paced ? std::make_shared<ClientPacedFrameClock>(*c.backEvent) : nullptr);
}

bool CGlyphhostChannels::IsClientPaced(int channel) const
{
    if (channel < 0 || channel >= kGlyphhostChannels)
        return false;
    return m_channels[std::size_t(channel)].clientPaced;
}

ICgPageRenderer& CGlyphhostChannels::Renderer(int channel)
{
    return *m_channels[std::size_t(channel)].renderer;
}

void CGlyphhostChannels::SetCanvasSize(int width, int height)
{
    std::lock_guard lock(m_serviceLock);
    m_width = width;
    m_height = height;
}

int CGlyphhostChannels::BoundCount() const
{
    int count = 0;
    for (const auto& channel : m_channels)
        count += channel.key != 0 ? 1 : 0;
    return count;
}

void CGlyphhostChannels::OnNewPage(unsigned int index)
{
    if (index >= unsigned(kGlyphhostChannels))
        return;
    Channel& channel = m_channels[index];
    // The events live until every renderer has stopped; a released channel's generator goes on.
    if (channel.key == 0 || !channel.readEvent || !channel.backEvent)
        return;
    channel.readEvent->Set();
    if (!channel.clientPaced)
        channel.backEvent->Wait(m_pageWait);
}

}  // namespace glyphhost

/*
 * Plays the client side of one render channel: command packs travel over the link, while pages and
 * content lists pass through shared memory paced by two named events. Connect comes first, then
 * Start, whose reply gives the channel number that the event and block names are built from.
 * Request and reply share m_pack, so a reply has to be read before the next command is built.
 */
#include "Glyphhost/CGlyphhostTestClient.h"

#include "Glyphhost/CGlyphhostChannels.h"
#include "Glyphhost/CgCommandPack.h"

#include "Figmora/ContentListBlock.h"
#include "Figmora/Obj_TimeControl.h"
#include "Figmora/RenderedPageBlock.h"
#include "Figmora/wr_share_memory.h"
#include "PlatformOs/NamedEvent.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace glyphhost {

using ferrylink::GetI32;

CGlyphhostTestClient::CGlyphhostTestClient(std::string namePrefix) : m_prefix(std::move(namePrefix)) {}

CGlyphhostTestClient::~CGlyphhostTestClient()
{
    Close();
}

bool CGlyphhostTestClient::Connect(int port)
{
    return m_link.Start("127.0.0.1", port) == CFerrylinkClient::Ok;
}

int CGlyphhostTestClient::Send(const std::function<void(_DATA_PACK_INFO&)>& build)
{
    build(m_pack);
    return m_link.Ferrylink(&m_pack);
}

int CGlyphhostTestClient::Command(const std::function<void(_DATA_PACK_INFO&)>& build)
{
    if (Send(build) != CFerrylinkClient::Ok)
        return -1;
    return GetI32(m_pack, kOffsetStatus);
}

std::optional<int> CGlyphhostTestClient::Start()
{
    if (Command([](_DATA_PACK_INFO& p) { BuildCommand(p, CG_SERVER_START, 0); }) != 0)
        return std::nullopt;
    m_channel = GetI32(m_pack, kOffsetChannel);
    std::string error;
    m_read = platform::NamedEvent::Open(ReadEventName(m_prefix, m_channel), platform::ResetMode::Auto, error);
    m_back = platform::NamedEvent::Open(BackEventName(m_prefix, m_channel), platform::ResetMode::Auto, error);
    m_frames = std::make_unique<wr_share_memory>();
    if (!m_read || !m_back || !m_frames->Open(FrameBlockBaseName(m_prefix, m_channel).toStdString(), 1, CCGPageSever::kFrameBlockBytes))
        return std::nullopt;
    return m_channel;
}

bool CGlyphhostTestClient::FillContentList(const Obj_TimeControl& list)
{
    if (m_channel < 0)
        return false;
    // Opened on first use and kept until Close. The member is set only after Open succeeds, so a
    // failed open is tried again on the next call.
    if (!m_lists) {
        auto lists = std::make_unique<wr_share_memory>();
        if (!lists->Open(ListBlockBaseName(m_prefix, m_channel).toStdString(), 1, CCGPageSever::kListBlockBytes))
            return false;
        m_lists = std::move(lists);
    }
    void* view = m_lists->BeginWrite();
    if (view == nullptr)
        return false;
    const bool written =
        figmora::WriteContentListBlock(list, std::span(static_cast<std::uint8_t*>(view), std::size_t(m_lists->GetSize())))
            .Ok();
    // Runs even when the list did not fit, so the block is given back before false is returned.
    m_lists->EndWrite(view);
    return written;
}

int CGlyphhostTestClient::SetCgMode(int width, int height)
{
    const int status = Command([&](_DATA_PACK_INFO& p) { BuildSetCgMode(p, m_channel, width, height); });
    // A refused or failed command leaves TakePage reading at the previous size.
    if (status == 0) {
        m_width = width;
        m_height = height;
    }
    return status;
}

bool CGlyphhostTestClient::WaitReadEvent(std::chrono::milliseconds timeout)
{
    return m_read && m_read->Wait(timeout);
}

std::optional<CGlyphhostTestClient::Page> CGlyphhostTestClient::TakePage(std::chrono::milliseconds timeout)
{
    if (!m_frames || !WaitReadEvent(timeout))
        return std::nullopt;
    std::optional<Page> page;
    if (void* view = m_frames->BeginRead()) {
        // A negative size becomes an empty span; cast directly, -1 would turn into the largest
        // std::size_t.
        const auto block = std::span(static_cast<const std::uint8_t*>(view), std::size_t(std::max(0, m_frames->GetSize())));
        if (auto read = figmora::ReadRenderedPage(block, m_width, m_height)) {
            page.emplace();
            page->seq = read->seq;
            page->pixels = std::move(read->pixels);
        }
        m_frames->EndRead(view);
    }
    // Set after EndRead, so the block is free before the generator is told to go on. The answer
    // goes out even when no page could be read, because a client-paced channel makes its next page
    // only after one; a timeout returns earlier and answers nothing.
    m_back->Set();
    return page;
}

void CGlyphhostTestClient::Close()
{
    m_link.Close();
    m_frames.reset();
    m_lists.reset();
    m_read.reset();
    m_back.reset();
    m_channel = -1;
}

}  // namespace glyphhost

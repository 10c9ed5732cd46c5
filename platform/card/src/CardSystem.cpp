/*
 * Models a set of cards in memory, built from an inventory, and owns the program channels opened
 * on their outputs. Settings live in per-card tables, which the property calls read and write
 * under m_mutex. Opening a channel checks the request and copies what it needs under that mutex,
 * builds the channel unlocked, then locks again to register it and starts it last. Running
 * channels call back for media ids and field events, and those callbacks take the same mutex, so
 * channels must be started and shut down with it released. The inventory can be replaced only
 * while no channel is registered.
 */
#include "CardSystem.h"

#include "playback/DecodedSource.h"

#include "output/ProgramChannel.h"
#include "config/VideoModes.h"

#include "PlatformOs/Event.h"
#include "PlatformOs/Paths.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace vexmira {

namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("platform.card");
}

constexpr const char* kInventoryFileName = "Vexmira.ini";
// The middle of the 0 to 255 range that SetInputPicture accepts.
constexpr std::uint32_t kDefaultPicture = 128;
constexpr std::uint32_t kDefaultVideoSource = 4;  // SDI
constexpr std::uint32_t kDefaultAudioSource = 1;  // SDI (embedded)

// The source codes SetSource accepts; another value is refused. The lists are searched from the
// front, so their order has no effect, and each must keep containing its default above.
constexpr std::array<std::uint32_t, 11> kVideoSources{0, 1, 16, 2, 4, 7, 8, 9, 5, 18, 32};
constexpr std::array<std::uint32_t, 6> kAudioSources{0, 2, 1, 18, 5, 32};

// Transport-stream settings as the card comes: the values the playout start-up writes back.
constexpr std::array<std::int32_t, 6> kTsHeader{4097, 4096, 3000, 35, 11, 1};
// One row of eleven values. BuildCards repeats it eight times behind the six header values, which
// makes 6 + 8 * 11 = 94 values per card.
constexpr std::array<std::int32_t, 11> kTsRow{260, 259, 257, 258, 257, 0, 0, 2, 2, 2000, 1};

// Gives the slot of a field in the four-value picture array. A field without a case of its own
// lands in slot 3, so a new one would share that slot until it gets its own case and the array
// grows.
std::size_t PictureIndex(PictureField field)
{
    switch (field) {
    case PictureField::Contrast:
        return 0;
    case PictureField::Brightness:
        return 1;
    case PictureField::Hue:
        return 2;
    default:
        return 3;
    }
}

// Acts on the channel's entry of a per-channel table; a channel the card does not have is refused.
template <typename Map, typename Action>
int WithEntry(Map& table, std::uint32_t channel, Action&& action)
{
    // Uses find, not operator[], because the keys double as the list of channels that have this
    // setting: inserting one here would make an absent channel look real to later calls.
    const auto it = table.find(channel);
    if (it == table.end())
        return NV_ERR_NO_SUCH_CHANNEL;
    action(it->second);
    return NV_OK;
}

// Relays and outputs nobody has set read as 0, as on a card fresh from its reset.
std::uint32_t ValueOrZero(const std::map<std::uint32_t, std::uint32_t>& table, std::uint32_t key)
{
    const auto it = table.find(key);
    return it == table.end() ? 0 : it->second;
}

// Falls back to the default inventory in both failing cases, so the system can always be
// constructed. A missing file is normal and logged as information; a file that exists but is
// refused is logged as an error.
Inventory StartupInventory()
{
    const std::filesystem::path path =
        std::filesystem::path(platform::ProgramFolder().toStdString()) / kInventoryFileName;
    // With an error code, exists reports a failed lookup as false instead of throwing, so an
    // unreachable path is treated like a missing file.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        LOG4CPLUS_INFO(Logger(), "no " << kInventoryFileName << " beside the program: one Vx400 card");
        return DefaultInventory();
    }
    auto result = ReadInventoryFile(path);
    if (auto* error = std::get_if<std::string>(&result)) {
        LOG4CPLUS_ERROR(Logger(), "card inventory refused, using one Vx400 card instead: " << *error);
        return DefaultInventory();
    }
    auto inventory = std::get<Inventory>(std::move(result));
    LOG4CPLUS_INFO(Logger(), "card inventory " << path.string() << ": " << inventory.cards.size() << " card(s)");
    return inventory;
}

}  // namespace

// Built on the first call, which is also when the inventory file is read. Later edits to that file
// have no effect by themselves; LoadInventory has to be called with its path.
CCardSystem& CCardSystem::Instance()
{
    static CCardSystem system(StartupInventory());
    return system;
}

CCardSystem::CCardSystem(Inventory inventory) : m_cards(BuildCards(inventory)) {}

// The channels hold callbacks that capture this object, so they are shut down here, while the
// members those callbacks use still exist. TakeAllChannels has released the mutex by then, so a
// last callback can still get through.
CCardSystem::~CCardSystem()
{
    // No logging here: at process exit the logging library may already be gone.
    for (auto& channel : TakeAllChannels())
        channel->Shutdown();
}

// Runs the action with m_mutex held and passes its result code on. The action must not keep the
// card reference: LoadInventory and Reset replace the whole card vector once the lock is free.
template <typename Action>
int CCardSystem::OnCard(std::uint32_t card, Action&& action)
{
    std::lock_guard lock(m_mutex);
    CardState* c = CardLocked(card);
    return c ? action(*c) : NV_ERR_NO_SUCH_CARD;
}

// Decides which settings a channel has by which tables get an entry under its sequence number. A
// video output gets only a mode, a video input also picture values, a source and a status, an
// audio input only a source, and an audio output nothing. Later calls refuse a channel whose entry
// is absent.
std::vector<CCardSystem::CardState> CCardSystem::BuildCards(const Inventory& inventory)
{
    std::vector<CardState> cards;
    for (const auto& info : inventory.cards) {
        CardState card;
        card.info = info;
        for (const auto& ch : info.channels) {
            if (ch.kind == ChannelKind::Video) {
                card.videoModes[ch.sequence] = ch.videoMode;
                if (ch.direction == Direction::Input) {
                    card.inputPicture[ch.sequence] = {kDefaultPicture, kDefaultPicture, kDefaultPicture, kDefaultPicture};
                    card.videoSource[ch.sequence] = kDefaultVideoSource;
                    // Inputs start with status 1, the same value GetCardProperty reports for video
                    // outputs.
                    card.inputStatus[ch.sequence] = 1;
                }
            } else if (ch.direction == Direction::Input) {
                card.audioSource[ch.sequence] = kDefaultAudioSource;
            }
        }
        std::copy(kTsHeader.begin(), kTsHeader.end(), card.tsValues.begin());
        // Row r starts at 6 + 11 * r: row 0 at index 6, row 7 at 83, ending just before 94.
        // GetTsConfig and SetTsConfig rely on the same layout.
        for (std::size_t row = 0; row < 8; ++row)
            std::copy(kTsRow.begin(), kTsRow.end(), card.tsValues.begin() + 6 + static_cast<std::ptrdiff_t>(row * 11));
        cards.push_back(std::move(card));
    }
    return cards;
}

// The caller must hold m_mutex, and the pointer is good only while it does. The number is the
// card's position in the inventory, not the sequence stored in its info.
CCardSystem::CardState* CCardSystem::CardLocked(std::uint32_t card)
{
    return card < m_cards.size() ? &m_cards[card] : nullptr;
}

// ---- cards and inputs ----------------------------------------------------------------------------------

int CCardSystem::GetCardProperty(VXTOTEL_PROPERTY* property)
{
    if (!property)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    // Filled from zero and copied out whole at the end, so slots beyond the last card or channel
    // reach the caller as 0.
    VXTOTEL_PROPERTY out{};
    out.nCardCount = static_cast<std::uint32_t>(m_cards.size());
    // The record has room for six cards; the count still tells how many there are.
    for (std::size_t i = 0; i < std::min<std::size_t>(m_cards.size(), 6); ++i) {
        const CardState& card = m_cards[i];
        VXCARD_PROPERTY& rec = out.cards[i];
        rec.nCardType = card.info.type;
        rec.nSubType = card.info.subType;
        rec.nSequence = card.info.sequence;
        // Unlike the card count, this count is clipped, and the loop below runs to the clipped
        // value. With eight cards the record says 8 but describes six; surplus channels are not
        // counted at all.
        rec.nChannelCount = static_cast<std::uint32_t>(std::min(card.info.channels.size(), kMaxChannelsPerCard));
        for (std::size_t j = 0; j < rec.nChannelCount; ++j) {
            const InventoryChannel& ch = card.info.channels[j];
            VXCHANNEL_PROPERTY& c = rec.channels[j];
            c.nChannelSequence = ch.sequence;
            c.nSimilarChannel = ch.similar;
            c.nChannelType = ch.kind == ChannelKind::Video ? 0 : 1;
            c.nChannelDirection = ch.direction == Direction::Input ? 0 : 1;
            // Audio channels leave mode and signal status at 0.
            if (ch.kind == ChannelKind::Video) {
                // The lookup cannot throw: BuildCards enters a mode for each video channel and no
                // call removes one.
                c.nVideoMode = card.videoModes.at(ch.sequence);
                c.nSignalStatus = ch.direction == Direction::Input ? card.inputStatus[ch.sequence] : 1;
            }
        }
    }
    *property = out;
    return NV_OK;
}

int CCardSystem::GetInputPicture(std::uint32_t card, std::uint32_t channel, PictureField field, std::uint32_t* value)
{
    if (!value)
        return NV_ERR_INVALID_PARAM;
    return OnCard(card, [&](CardState& c) {
        return WithEntry(c.inputPicture, channel, [&](auto& values) { *value = values[PictureIndex(field)]; });
    });
}

int CCardSystem::SetInputPicture(std::uint32_t card, std::uint32_t channel, PictureField field, std::uint32_t value)
{
    // The value is unsigned, so only the upper end needs checking; 0 and 255 are both accepted.
    if (value > 255)
        return NV_ERR_INVALID_PARAM;
    return OnCard(card, [&](CardState& c) {
        return WithEntry(c.inputPicture, channel, [&](auto& values) { values[PictureIndex(field)] = value; });
    });
}

int CCardSystem::RestoreDefault(std::uint32_t card)
{
    return OnCard(card, [](CardState& c) {
        // Only the picture values go back. Modes, sources, relays and outputs keep what was set.
        for (auto& [channel, values] : c.inputPicture)
            values = {kDefaultPicture, kDefaultPicture, kDefaultPicture, kDefaultPicture};
        return NV_OK;
    });
}

int CCardSystem::GetVideoMode(std::uint32_t* mode, std::uint32_t card, std::uint32_t channel)
{
    if (!mode)
        return NV_ERR_INVALID_PARAM;
    return OnCard(card, [&](CardState& c) { return WithEntry(c.videoModes, channel, [&](auto& m) { *mode = m; }); });
}

int CCardSystem::SetVideoMode(std::uint32_t mode, std::uint32_t card, std::uint32_t channel)
{
    // Checked before the card is looked up, so an unknown mode gives NV_ERR_UNSUPPORTED even for a
    // card that does not exist.
    if (!FindVideoMode(mode))
        return NV_ERR_UNSUPPORTED;
    return OnCard(card, [&](CardState& c) {
        if (!c.videoModes.contains(channel))
            return NV_ERR_NO_SUCH_CHANNEL;
        // A program channel takes its mode when it opens and keeps it, so the output's mode is
        // frozen until CloseChannel removes the channel from this table.
        for (const auto& [handle, open] : m_channels) {
            if (open->Card() == card && open->VideoChannel() == channel)
                return NV_ERR_BUSY;
        }
        c.videoModes[channel] = mode;
        return NV_OK;
    });
}

int CCardSystem::GetSource(ChannelKind kind, std::uint32_t card, std::uint32_t channel, std::uint32_t* source)
{
    if (!source)
        return NV_ERR_INVALID_PARAM;
    return OnCard(card, [&](CardState& c) {
        // Both source tables hold inputs only, so asking about an output gives
        // NV_ERR_NO_SUCH_CHANNEL.
        return WithEntry(kind == ChannelKind::Video ? c.videoSource : c.audioSource, channel,
                         [&](auto& value) { *source = value; });
    });
}

int CCardSystem::SetSource(ChannelKind kind, std::uint32_t card, std::uint32_t channel, std::uint32_t source)
{
    // Each kind has its own list: 16 is accepted for video and refused for audio.
    const bool known = kind == ChannelKind::Video
                           ? std::find(kVideoSources.begin(), kVideoSources.end(), source) != kVideoSources.end()
                           : std::find(kAudioSources.begin(), kAudioSources.end(), source) != kAudioSources.end();
    if (!known)
        return NV_ERR_UNSUPPORTED;
    return OnCard(card, [&](CardState& c) {
        return WithEntry(kind == ChannelKind::Video ? c.videoSource : c.audioSource, channel,
                         [&](auto& value) { value = source; });
    });
}

int CCardSystem::GetInputStatus(std::uint32_t card, std::uint32_t channel, std::uint32_t* status)
{
    if (!status)
        return NV_ERR_INVALID_PARAM;
    return OnCard(card, [&](CardState& c) {
        // The status store is indexed directly and cannot tell an absent channel from a present
        // one. The picture table has entries for video inputs only, so it answers that question.
        if (!c.inputPicture.contains(channel))
            return NV_ERR_NO_SUCH_CHANNEL;
        *status = c.inputStatus[channel];
        return NV_OK;
    });
}

int CCardSystem::GetSyncSource(std::uint32_t card, std::uint32_t* source)
{
    if (!source)
        return NV_ERR_INVALID_PARAM;
    return OnCard(card, [&](CardState& c) {
        *source = c.syncSource;
        return NV_OK;
    });
}

int CCardSystem::SetSyncSource(std::uint32_t card, std::uint32_t source)
{
    return OnCard(card, [&](CardState& c) {
        c.syncSource = source;
        return NV_OK;
    });
}

int CCardSystem::GetRelay(ChannelKind kind, std::uint32_t card, std::uint32_t relay, std::uint32_t* mode)
{
    if (!mode)
        return NV_ERR_INVALID_PARAM;
    return OnCard(card, [&](CardState& c) {
        *mode = ValueOrZero(kind == ChannelKind::Video ? c.videoRelays : c.audioRelays, relay);
        return NV_OK;
    });
}

// Any relay number is accepted: the first set creates its entry, and GetRelay reads a relay
// without an entry as 0. SetOutput and GetOutput work the same way.
int CCardSystem::SetRelay(ChannelKind kind, std::uint32_t card, std::uint32_t relay, std::uint32_t mode)
{
    return OnCard(card, [&](CardState& c) {
        (kind == ChannelKind::Video ? c.videoRelays : c.audioRelays)[relay] = mode;
        return NV_OK;
    });
}

int CCardSystem::GetOutput(ChannelKind kind, std::uint32_t card, std::uint32_t channel, std::uint32_t* value)
{
    if (!value)
        return NV_ERR_INVALID_PARAM;
    return OnCard(card, [&](CardState& c) {
        *value = ValueOrZero(kind == ChannelKind::Video ? c.videoOutputs : c.audioOutputs, channel);
        return NV_OK;
    });
}

int CCardSystem::SetOutput(ChannelKind kind, std::uint32_t card, std::uint32_t channel, std::uint32_t value)
{
    return OnCard(card, [&](CardState& c) {
        (kind == ChannelKind::Video ? c.videoOutputs : c.audioOutputs)[channel] = value;
        return NV_OK;
    });
}

// The values are constants, the same for each card; the card is looked up only to refuse a number
// that does not exist.
int CCardSystem::GetVersion(VersionKind kind, std::uint32_t card, std::uint32_t* version)
{
    if (!version)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    if (!CardLocked(card))
        return NV_ERR_NO_SUCH_CARD;
    switch (kind) {
    case VersionKind::Board:
        *version = 0x00010002;
        break;
    case VersionKind::Fpga:
        *version = 0x20230915;
        break;
    case VersionKind::Driver:
        *version = 0x00030104;
        break;
    default:
        *version = 0x00050200;
        break;
    }
    return NV_OK;
}

int CCardSystem::CreateFieldEvent(std::uint32_t card, void** event)
{
    if (!event)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    CardState* c = CardLocked(card);
    if (!c)
        return NV_ERR_NO_SUCH_CARD;
    // The card owns the event and the caller gets its bare address as a handle. Growing the vector
    // moves the owning pointers, not the events, so earlier handles stay good until
    // CloseFieldEvent, or until LoadInventory or Reset rebuilds the cards.
    c->fieldEvents.push_back(std::make_unique<platform::Event>(platform::ResetMode::Auto));
    *event = c->fieldEvents.back().get();
    return NV_OK;
}

int CCardSystem::CloseFieldEvent(std::uint32_t card, void* event)
{
    std::lock_guard lock(m_mutex);
    CardState* c = CardLocked(card);
    if (!c)
        return NV_ERR_NO_SUCH_CARD;
    auto& events = c->fieldEvents;
    // The handle is only compared, never dereferenced, so a null or already closed one, or one
    // belonging to another card, simply is not found.
    const auto it = std::find_if(events.begin(), events.end(), [&](const auto& e) { return e.get() == event; });
    if (it == events.end())
        return NV_ERR_INVALID_HANDLE;
    events.erase(it);
    return NV_OK;
}

// OpenChannel wires this to the channel's onFrame callback. It takes m_mutex, which is one reason
// a channel may not be shut down with that mutex held.
void CCardSystem::SignalFieldEvents(std::uint32_t card)
{
    std::lock_guard lock(m_mutex);
    if (CardState* c = CardLocked(card)) {
        for (auto& e : c->fieldEvents)
            e->Set();
    }
}

int CCardSystem::GetFieldNumber(std::uint32_t card, std::uint32_t* number)
{
    if (!number)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    CardState* c = CardLocked(card);
    if (!c)
        return NV_ERR_NO_SUCH_CARD;
    // The card's reference is its first output's mode (a card without outputs counts PAL fields).
    const VideoModeInfo* mode = FindVideoMode(NV_MODE_PAL);
    for (const auto& ch : c->info.channels) {
        if (ch.kind == ChannelKind::Video && ch.direction == Direction::Output) {
            const auto it = c->videoModes.find(ch.sequence);
            // If the first output's mode is not in the mode table, PAL stays in force; later
            // outputs are not tried.
            if (const auto* m = it != c->videoModes.end() ? FindVideoMode(it->second) : nullptr)
                mode = m;
            break;
        }
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_start);
    // Whole frames since m_start: at a rate of 25/1, two seconds give 2,000,000,000 * 25 /
    // 1,000,000,000 = 50, doubled to 100 fields if interlaced. The product needs 128 bits, because
    // with a numerator of 30000 a signed 64-bit one would overflow after about three and a half
    // days.
    const __int128 frames = static_cast<__int128>(elapsed.count()) * mode->rate.num / (mode->rate.den * 1'000'000'000LL);
    *number = static_cast<std::uint32_t>(frames * (mode->interlaced ? 2 : 1));
    return NV_OK;
}

int CCardSystem::GetTimeStamp(std::uint32_t card, std::int64_t* stamp)
{
    if (!stamp)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    if (!CardLocked(card))
        return NV_ERR_NO_SUCH_CARD;
    // Counts from the same start as GetFieldNumber, on a clock that never runs backwards. Dividing
    // by 100 gives units of 100 ns, so one second is 10,000,000.
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_start);
    *stamp = elapsed.count() / 100;
    return NV_OK;
}

int CCardSystem::GetTsConfig(std::uint32_t card, NV_TS_CONFIG* config)
{
    if (!config)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    CardState* c = CardLocked(card);
    if (!c)
        return NV_ERR_NO_SUCH_CARD;
    std::copy_n(c->tsValues.begin(), 6, config->header);
    for (std::size_t row = 0; row < 8; ++row)
        std::copy_n(c->tsValues.begin() + 6 + static_cast<std::ptrdiff_t>(row * 11), 11, config->rows[row]);
    // A null buffer means the caller does not want that text. A buffer that is given must have
    // room for the whole stored array, since all of it is copied and not just the part up to the
    // terminator.
    if (config->pBuffer1)
        std::memcpy(config->pBuffer1, c->tsText1.data(), c->tsText1.size());
    if (config->pBuffer2)
        std::memcpy(config->pBuffer2, c->tsText2.data(), c->tsText2.size());
    return NV_OK;
}

int CCardSystem::SetTsConfig(std::uint32_t card, const NV_TS_CONFIG* config)
{
    if (!config)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    CardState* c = CardLocked(card);
    if (!c)
        return NV_ERR_NO_SUCH_CARD;
    std::copy_n(config->header, 6, c->tsValues.begin());
    for (std::size_t row = 0; row < 8; ++row)
        std::copy_n(config->rows[row], 11, c->tsValues.begin() + 6 + static_cast<std::ptrdiff_t>(row * 11));
    // A null buffer leaves the stored text as it was. Otherwise the full array size is read from
    // the caller, and the last byte is overwritten with a terminator so that GetTsConfig hands
    // back a terminated string even if the input had none.
    if (config->pBuffer1) {
        std::memcpy(c->tsText1.data(), config->pBuffer1, c->tsText1.size());
        c->tsText1.back() = '\0';
    }
    if (config->pBuffer2) {
        std::memcpy(c->tsText2.data(), config->pBuffer2, c->tsText2.size());
        c->tsText2.back() = '\0';
    }
    return NV_OK;
}

// ---- program channels ----------------------------------------------------------------------------------

std::uint32_t CCardSystem::NextMediaId()
{
    std::lock_guard lock(m_mutex);
    // After 0x7FFFFFFE comes 1 again, so wrapping yields neither 0 nor a negative number. The
    // counter is shared by the channels of all cards, which reach it through their nextMediaId
    // callback.
    const std::uint32_t id = m_nextMediaId;
    // Ids stay positive as a signed int: callers keep -1, -2 and -3 for items that are not clips.
    m_nextMediaId = m_nextMediaId >= 0x7FFFFFFE ? 1 : m_nextMediaId + 1;
    return id;
}

// On failure the caller's handle is left untouched. The work is split into two locked parts with
// the construction between them, so whatever the channel needs from the card is copied into config
// first.
int CCardSystem::OpenChannel(const MEIDA_PROGRAM_INFO& info, void** handle)
{
    if (!handle)
        return NV_ERR_INVALID_PARAM;
    const VideoModeInfo* mode = FindVideoMode(info.nVideoMode);
    if (!mode) {
        LOG4CPLUS_WARN(Logger(), "program channel refused: unknown video mode " << info.nVideoMode);
        return NV_ERR_UNSUPPORTED;
    }
    ChannelConfig config;
    bool decodeClips = true;
    {
        std::lock_guard lock(m_mutex);
        CardState* card = CardLocked(info.nCardNumber);
        if (!card) {
            LOG4CPLUS_WARN(Logger(), "program channel refused: no card " << info.nCardNumber);
            return NV_ERR_NO_SUCH_CARD;
        }
        const InventoryChannel* video = card->info.FindChannel(ChannelKind::Video, info.nVideoChannel);
        const InventoryChannel* audio = card->info.FindChannel(ChannelKind::Audio, info.nAudioChannel);
        // Both numbers must name outputs of this card; a channel cannot open with video alone.
        if (!video || video->direction != Direction::Output || !audio || audio->direction != Direction::Output) {
            LOG4CPLUS_WARN(Logger(), "program channel refused: card " << info.nCardNumber << " has no video output "
                                                                      << info.nVideoChannel << " with audio output "
                                                                      << info.nAudioChannel);
            return NV_ERR_NO_SUCH_CHANNEL;
        }
        for (const auto& [h, open] : m_channels) {
            if (open->Card() == info.nCardNumber && open->VideoChannel() == info.nVideoChannel)
                return NV_ERR_BUSY;
        }
        // Capture blocks are optional, and one may name an input on a different card from the
        // output. A block that is present but names no video input refuses the whole open.
        for (std::size_t i = 0; i < 2; ++i) {
            const CAPTURE_CHANNEL_INFO* capture = info.pCapture[i];
            if (!capture)
                continue;
            const CardState* captureCard = CardLocked(capture->nCardNumber);
            const InventoryChannel* input =
                captureCard ? captureCard->info.FindChannel(ChannelKind::Video, capture->nVideoChannel) : nullptr;
            if (!input || input->direction != Direction::Input) {
                LOG4CPLUS_WARN(Logger(), "program channel refused: capture block " << i << " names no video input");
                return NV_ERR_NO_SUCH_CHANNEL;
            }
            config.captures[i] = *capture;
        }
        // A handle is a counter value dressed as a pointer and is never dereferenced. Numbers are
        // not handed out again, so a handle kept after closing cannot reach a newer channel. An
        // open that fails after this point uses its number up.
        config.handle = reinterpret_cast<void*>(m_nextHandle);
        m_nextHandle += 0x10;
        config.card = info.nCardNumber;
        config.cardInfo = card->info;
        config.videoChannel = info.nVideoChannel;
        config.audioChannel = info.nAudioChannel;
        config.mode = mode;
        // Clock mode and clip decoding are copied at opening, so SetClockMode and SetClipDecoding
        // affect only channels opened afterwards.
        config.clockMode = m_clockMode;
        decodeClips = m_decodeClips;
        config.inputStatus = card->inputStatus;
    }
    // The callbacks outlive this call, while info belongs to the caller, so they capture a copy of
    // the card number.
    const std::uint32_t cardNumber = info.nCardNumber;
    config.nextMediaId = [this] { return NextMediaId(); };
    config.onFrame = [this, cardNumber] { SignalFieldEvents(cardNumber); };
    DecodedSourceOptions decoding;
    decoding.width = config.mode->width;
    decoding.height = config.mode->height;
    // SD pictures are 4:3 whatever their pixel count; HD modes are 16:9.
    decoding.aspectX = config.mode->height >= 720 ? 16 : 4;
    decoding.aspectY = config.mode->height >= 720 ? 9 : 3;
    decoding.waitForPictures = config.clockMode == CFrameClock::Mode::Stepped;
    if (decodeClips)
        config.makeFrameSource = [decoding](const DeckClip& clip) { return MakeDecodedSource(clip, decoding); };
    // This empties config, so the code below asks the channel itself for its card, output and
    // handle.
    auto channel = std::make_shared<CProgramChannel>(std::move(config));
    {
        std::lock_guard lock(m_mutex);
        // A second opener may have taken the output while the channel was being built.
        for (const auto& [h, open] : m_channels) {
            // The channel just built was never started. It is dropped on return, after the lock
            // has been released.
            if (open->Card() == channel->Card() && open->VideoChannel() == channel->VideoChannel())
                return NV_ERR_BUSY;
        }
        // The table and the opening order must change together under one lock: PreviewChannel
        // looks up the last handle in the order and expects to find it in the table.
        m_channels.emplace(channel->Handle(), channel);
        m_openOrder.push_back(channel->Handle());
    }
    // Started only after registration and with the mutex free, because its callbacks lock it.
    channel->Start();
    LOG4CPLUS_INFO(Logger(), channel->Name() << " program channel open in " << mode->name);
    *handle = channel->Handle();
    return NV_OK;
}

int CCardSystem::CloseChannel(void* handle)
{
    std::shared_ptr<CProgramChannel> channel;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_channels.find(handle);
        if (it == m_channels.end())
            return NV_ERR_INVALID_HANDLE;
        // Shutdown joins the channel's threads, and a thread cannot join itself. The test comes
        // before anything is removed, so a refused close leaves the channel open and usable.
        if (it->second->IsOwnThread())
            return NV_ERR_WRONG_THREAD;
        // Keeps the channel alive once the table entry is gone. Erasing before the shutdown means
        // a second close of the same handle gets NV_ERR_INVALID_HANDLE rather than a second
        // shutdown.
        channel = it->second;
        m_channels.erase(it);
        std::erase(m_openOrder, handle);
    }
    // Joins the channel's threads: no lock of ours may be held, the threads call back into us.
    channel->Shutdown();
    LOG4CPLUS_INFO(Logger(), channel->Name() << " program channel closed");
    return NV_OK;
}

// Returns shared ownership, so the object survives a CloseChannel on another thread while the
// caller still uses it. An unknown handle gives null.
std::shared_ptr<CProgramChannel> CCardSystem::FindChannel(void* handle)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_channels.find(handle);
    return it == m_channels.end() ? nullptr : it->second;
}

// An unknown handle falls back to the most recently opened channel that is still open: after
// opening A, B and C and closing C, that is B. Null comes back only when nothing is open.
std::shared_ptr<CProgramChannel> CCardSystem::PreviewChannel(void* handle)
{
    std::lock_guard lock(m_mutex);
    if (const auto it = m_channels.find(handle); it != m_channels.end())
        return it->second;
    if (m_openOrder.empty())
        return nullptr;
    return m_channels.at(m_openOrder.back());
}

// Only empties the tables; the caller must shut the returned channels down, which it can do
// without the lock.
std::vector<std::shared_ptr<CProgramChannel>> CCardSystem::TakeAllChannels()
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<CProgramChannel>> all;
    for (auto& [handle, channel] : m_channels)
        all.push_back(channel);
    m_channels.clear();
    m_openOrder.clear();
    return all;
}

// ---- test settings -------------------------------------------------------------------------------------

int CCardSystem::SetClockMode(int mode)
{
    if (mode != NV_CLOCK_REALTIME && mode != NV_CLOCK_STEPPED)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    m_clockMode = mode == NV_CLOCK_STEPPED ? CFrameClock::Mode::Stepped : CFrameClock::Mode::RealTime;
    return NV_OK;
}

int CCardSystem::SetClipDecoding(int on)
{
    if (on != 0 && on != 1)
        return NV_ERR_INVALID_PARAM;
    std::lock_guard lock(m_mutex);
    m_decodeClips = on == 1;
    return NV_OK;
}

int CCardSystem::SetInputStatus(std::uint32_t card, std::uint32_t channel, std::uint32_t status)
{
    // Collected under the lock and told after it is released. The shared pointers keep a channel
    // alive if it is closed in between.
    std::vector<std::shared_ptr<CProgramChannel>> listeners;
    {
        std::lock_guard lock(m_mutex);
        CardState* c = CardLocked(card);
        if (!c)
            return NV_ERR_NO_SUCH_CARD;
        if (!c->inputPicture.contains(channel))
            return NV_ERR_NO_SUCH_CHANNEL;
        c->inputStatus[channel] = status;
        for (auto& [handle, open] : m_channels) {
            if (open->Card() == card)
                listeners.push_back(open);
        }
    }
    for (auto& listener : listeners)
        listener->NotifyInputStatus(channel, status);
    return NV_OK;
}

// A null path selects the default inventory. The file is read before the lock is taken, so a
// refused one leaves the present cards as they are.
int CCardSystem::LoadInventory(const char* path)
{
    Inventory inventory;
    if (path) {
        auto result = ReadInventoryFile(path);
        if (auto* error = std::get_if<std::string>(&result)) {
            LOG4CPLUS_ERROR(Logger(), "card inventory refused: " << *error);
            return NV_ERR_INVALID_PARAM;
        }
        inventory = std::get<Inventory>(std::move(result));
    } else {
        inventory = DefaultInventory();
    }
    std::lock_guard lock(m_mutex);
    // Open channels carry a copy of the old card's info and refer to cards by number, so the cards
    // may not change beneath them.
    if (!m_channels.empty())
        return NV_ERR_BUSY;
    // Starts the cards afresh: changed settings are lost and field events are destroyed, so their
    // handles must no longer be used.
    m_cards = BuildCards(inventory);
    return NV_OK;
}

int CCardSystem::Reset()
{
    {
        std::lock_guard lock(m_mutex);
        // All channels are tested before any is closed, so a refused Reset changes nothing.
        for (const auto& [handle, channel] : m_channels) {
            if (channel->IsOwnThread())
                return NV_ERR_WRONG_THREAD;
        }
    }
    for (auto& channel : TakeAllChannels())
        channel->Shutdown();
    {
        std::lock_guard lock(m_mutex);
        // Goes back to the default inventory, not to the file read at start-up. Handle and media
        // id counters are left running, so old handles stay invalid.
        m_cards = BuildCards(DefaultInventory());
        m_clockMode = CFrameClock::Mode::RealTime;
        m_decodeClips = true;
    }
    // The recorder guards itself with its own mutex. Its stored calls go, but its sequence numbers
    // carry on from where they were.
    m_recorder.Clear();
    return NV_OK;
}

}  // namespace vexmira

// CNVCard: construction, card enumeration and model names, source tables and channel tables, and
// the operations on inputs and the card as a whole. The program-channel operations are in
// CNVCardProgramChannel.cpp.
#include "Corestead/card/CNVCard.h"

#include "Corestead/card/ICardLibrary.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>

namespace {

using namespace playout::cardlist;

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.card");
}

// A copy of a card's header fields, so a getter can take it under the lock and use it after the
// lock is released. The channel count is as the library wrote it; loops must go through
// UsableChannelCount.
struct CardHeader {
    std::uint32_t type;
    std::uint32_t subtype;
    std::uint32_t channelCount;
    std::uint32_t sequence;
};

// One input or output of a card. Direction 0 is input and 1 is output; type 0 is video and 1 is
// audio, which is how the channel tables and the virtual card probe read them.
struct ChannelRecord {
    std::uint8_t sequence;
    std::uint8_t similar;
    std::int32_t type;
    std::int32_t direction;
};

// Copies the bytes because a field in the raw record need not be aligned for a 32-bit read. The
// offset is not checked: callers must keep all four bytes inside the record.
std::uint32_t Read32(const VXTOTEL_PROPERTY& list, std::size_t offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, Bytes(list) + offset, sizeof(value));
    return value;
}

// The cards the record really holds: the library's count, at most the record's room. A count
// above six is an error the caller is told about, but it must never make us read past the record.
int UsableCardCount(const VXTOTEL_PROPERTY& list)
{
    // The cap is applied while the number is still unsigned, so a huge count cannot turn negative
    // in the cast. A count of 9 gives 6.
    return static_cast<int>(std::min<std::uint32_t>(Read32(list, kCountOffset), kMaxCards));
}

// Gives nothing for an index outside the usable cards. It takes no lock, so a caller passing
// m_cardList must hold m_tablesLock, while a local copy needs none.
std::optional<CardHeader> ReadCard(const VXTOTEL_PROPERTY& list, int i)
{
    if (i < 0 || i >= UsableCardCount(list))
        return std::nullopt;
    const std::size_t card = kFirstCardOffset + static_cast<std::size_t>(i) * kCardSize;
    return CardHeader{Read32(list, card + kCardTypeOffset), Read32(list, card + kCardSubTypeOffset),
                      Read32(list, card + kCardChannelCountOffset), Read32(list, card + kCardSequenceOffset)};
}

// Caps the channels as UsableCardCount caps the cards, so a loop over them stays inside the card's
// part of the record.
int UsableChannelCount(const CardHeader& card)
{
    return static_cast<int>(std::min<std::uint32_t>(card.channelCount, kMaxChannels));
}

// Checks the card first and then the channel against that card's own count, so a channel valid on
// one card can be refused on another.
std::optional<ChannelRecord> ReadChannel(const VXTOTEL_PROPERTY& list, int i, int j)
{
    const std::optional<CardHeader> card = ReadCard(list, i);
    if (!card || j < 0 || j >= UsableChannelCount(*card))
        return std::nullopt;
    // Skips i whole cards, then the header of card i, then j channels.
    const std::size_t channel = kFirstCardOffset + static_cast<std::size_t>(i) * kCardSize + kFirstChannelOffset +
                                static_cast<std::size_t>(j) * kChannelSize;
    return ChannelRecord{Bytes(list)[channel + kChannelSequenceOffset], Bytes(list)[channel + kChannelSimilarOffset],
                         static_cast<std::int32_t>(Read32(list, channel + kChannelTypeOffset)),
                         static_cast<std::int32_t>(Read32(list, channel + kChannelDirectionOffset))};
}

// Leave out j for a message about the card alone.
void WarnBadIndex(const char* operation, int i, int j = -1)
{
    if (j < 0) {
        LOG4CPLUS_WARN(Logger(), operation << ": card " << i << " is not in the card list");
    } else {
        LOG4CPLUS_WARN(Logger(), operation << ": card " << i << " channel " << j << " is not in the card list");
    }
}

// Goes by subtype only, because all virtual cards share one type; the subtype says which model the
// card stands for.
const char* VirtualModelName(std::uint32_t subtype)
{
    switch (subtype) {
    case 0x2000: return "Vx100(V)";
    case 0x5000: return "Vx300(V)";
    case 0x6000: return "Vx400(V)";
    default: return "UNKNOWN(V)";
    }
}

// The type picks the family, and the subtype is looked at only where a family has several models.
// Subtypes must match exactly here, unlike the ranges in VideoSourceList: 0x5021 is "UNKNOWN" but
// still has a list of video sources. The names are literals, so the pointers stay valid.
const char* ModelName(std::uint32_t type, std::uint32_t subtype)
{
    switch (type) {
    case 0x2000: return "Vx100";
    case 0x5000:
        switch (subtype) {
        case 0x5000: return "Vx300";
        case 0x5010: return "Vx300A";
        case 0x5020:
        case 0x5024: return "Vx310";
        case 0x5030: return "Vx310A";
        case 0x5040: return "Vx300D";
        default: return "UNKNOWN";
        }
    case 0x5100:
        switch (subtype) {
        case 0x5100: return "Vx300S";
        case 0x5110: return "Vx310S";
        default: return "UNKNOWN";
        }
    case 0x5500:
        switch (subtype) {
        case 0x5500: return "Vx350";
        case 0x5510: return "Vx350S";
        default: return "UNKNOWN";
        }
    case 0x6000: return "Vx400";
    case 0x6200: return "Vexor Lumo M";
    case 0x6300: return "Vexor Lumo R";
    case 0x6400: return "Vexor Sola";
    case 0x6500: return "Vexor Bina";
    case 0x6600: return "Vexor Hexa";
    case CNVCard::kVirtualCardType: return VirtualModelName(subtype);
    default: return "UNKNOWN";
    }
}

// Sequence 0 with type 0x6000 gives "1-Vx400". The number is widened before 1 is added, so the
// largest 32-bit sequence does not wrap to 0.
QString TypeName(const CardHeader& card)
{
    return QStringLiteral("%1-%2").arg(static_cast<qint64>(card.sequence) + 1).arg(QLatin1String(ModelName(card.type, card.subtype)));
}

// Both ends belong to the range.
bool InRange(std::uint32_t value, std::uint32_t first, std::uint32_t last)
{
    return value >= first && value <= last;
}

// The allowed video source list of a card, or -1.
int VideoSourceList(const CardHeader& card)
{
    // The result is a position in m_videoSrcLists, which InitSrc fills in the same order, so a
    // list added or moved there needs the same change here. Subtype 0x5024 of type 0x5000, for
    // example, gives 3, the fourth list.
    const std::uint32_t sub = card.subtype;
    switch (card.type) {
    case 0x2000: return 0;
    case 0x5000:
        if (InRange(sub, 0x5000, 0x500F)) return 1;
        if (InRange(sub, 0x5010, 0x501F)) return 2;
        if (InRange(sub, 0x5020, 0x502F)) return 3;
        if (InRange(sub, 0x5030, 0x503F)) return 4;
        if (InRange(sub, 0x5040, 0x504F)) return 5;
        return -1;
    case 0x5100:
        if (sub == 0x5100) return 6;
        if (sub == 0x5110) return 7;
        return -1;
    case 0x5500:
        if (sub == 0x5500) return 8;
        if (sub == 0x5510) return 9;
        return -1;
    case 0x6000: return 10;
    case 0x6200: return 11;
    case 0x6300: return 12;
    case 0x6400: return 13;
    case 0x6500: return 14;
    case 0x6600: return 15;
    // Virtual cards end up here too, so they have no list of video sources.
    default: return -1;
    }
}

// Reduces the library's result to success or failure; its own error code is lost, so 3 and 7 both
// become -1.
int Mapped(int result)
{
    return result == 0 ? 0 : -1;
}

// A mapped read: the library writes into a local, and the caller's value changes only on success.
template <typename Call>
int MappedRead(unsigned* out, Call&& call)
{
    // Starts at 0, so a call that succeeds without writing hands the caller 0 rather than a random
    // number.
    unsigned value = 0;
    if (call(&value) != 0)
        return -1;
    // A null pointer is allowed: the library is still asked and its result reported, but the value
    // is dropped.
    if (out)
        *out = value;
    return 0;
}

}  // namespace

CNVCard::CNVCard() : CNVCard(nullptr) {}

// A null library means the default one, so m_library always has something to call. The source
// tables are filled here, but the card list is not read: GetTotalCardInfo has to run before the
// per-card getters can tell what is installed.
CNVCard::CNVCard(std::shared_ptr<playout::ICardLibrary> library)
    : m_library(library ? std::move(library) : playout::DefaultCardLibrary())
{
    InitSrc();
}

CNVCard::~CNVCard() = default;

// -------------------------------------------------------------------------------------------------
// Card enumeration

int CNVCard::GetCardProperty(VXTOTEL_PROPERTY& out)
{
    // Fills the caller's record and leaves m_cardList alone, so the other getters do not see what
    // was read. The library's result comes back unchanged.
    return m_library->SYS_GetCardProperty(Bytes(out));
}

// Refreshes the card list that the per-card getters work from. It returns 0 on success, the
// library's error code, or the card count when there are too many. With 7 cards it returns 7, and
// the first six can still be queried. No card at all is no error here.
int CNVCard::GetTotalCardInfo()
{
    // Zeroed, so a failing library that writes nothing leaves a count of 0.
    VXTOTEL_PROPERTY list{};
    const int result = m_library->SYS_GetCardProperty(Bytes(list));
    std::uint32_t count = 0;
    {
        // The library has already answered by now, so getters on other threads wait only for the
        // copy and not for the hardware.
        std::lock_guard lock(m_tablesLock);
        m_cardList = list;  // kept even on an error: the count stays as the library wrote it
        count = Read32(m_cardList, kCountOffset);
    }
    if (result != 0) {
        LOG4CPLUS_WARN(Logger(), "GetTotalCardInfo: the card library reports error " << result);
        return result;
    }
    if (count > static_cast<std::uint32_t>(kMaxCards)) {
        LOG4CPLUS_ERROR(Logger(), "GetTotalCardInfo: " << count << " cards found, at most " << kMaxCards << " supported");
        return static_cast<int>(count);
    }
    return 0;
}

// No card gives 0xFFFFFFFF, not 0, so rule that value out before using the result as a loop limit.
// The count is not capped and can be larger than the number of cards the getters accept.
unsigned CNVCard::GetCardCnt() const
{
    std::lock_guard lock(m_tablesLock);
    const std::uint32_t count = Read32(m_cardList, kCountOffset);
    return count == 0 ? 0xFFFFFFFFu : count;
}

// Writes one getter per use. The card is copied under the lock, and both the expression and the
// warning are worked out after it is released. The expression may use the local named card, which
// is known to be present by then.
#define CNVCARD_CARD_FIELD(Operation, expression, failure)                                                       \
    int CNVCard::Operation(int i) const                                                                          \
    {                                                                                                            \
        std::optional<CardHeader> card;                                                                          \
        {                                                                                                        \
            std::lock_guard lock(m_tablesLock);                                                                  \
            card = ReadCard(m_cardList, i);                                                                      \
        }                                                                                                        \
        if (!card) {                                                                                             \
            WarnBadIndex(#Operation, i);                                                                         \
            return failure;                                                                                      \
        }                                                                                                        \
        return expression;                                                                                       \
    }

// Yes-or-no getters answer 0 for a bad index, so only the log tells it apart from a real no; the
// getters of plain fields answer -1. IsQm520 goes by the subtype alone, from 0x5020 up: 0x5010
// gives 0 and 0x5024 gives 1.
CNVCARD_CARD_FIELD(IsVirtualCard, card->type == static_cast<std::uint32_t>(kVirtualCardType) ? 1 : 0, 0)
CNVCARD_CARD_FIELD(GetCardType, static_cast<int>(card->type), -1)
CNVCARD_CARD_FIELD(GetCardSubType, static_cast<int>(card->subtype), -1)
CNVCARD_CARD_FIELD(GetCardChannalnum, static_cast<int>(card->channelCount), -1)
CNVCARD_CARD_FIELD(GetCardSequenceNum, static_cast<int>(card->sequence), -1)
CNVCARD_CARD_FIELD(IsQm520, card->subtype >= 0x5020u ? 1 : 0, 0)
CNVCARD_CARD_FIELD(IsVx400, card->type == 0x6000u ? 1 : 0, 0)
#undef CNVCARD_CARD_FIELD

#define CNVCARD_CHANNEL_FIELD(Operation, field)                                                                  \
    int CNVCard::Operation(int i, int j) const                                                                   \
    {                                                                                                            \
        std::optional<ChannelRecord> channel;                                                                    \
        {                                                                                                        \
            std::lock_guard lock(m_tablesLock);                                                                  \
            channel = ReadChannel(m_cardList, i, j);                                                             \
        }                                                                                                        \
        if (!channel) {                                                                                          \
            WarnBadIndex(#Operation, i, j);                                                                      \
            return -1;                                                                                           \
        }                                                                                                        \
        return static_cast<int>(channel->field);                                                                 \
    }

CNVCARD_CHANNEL_FIELD(GetChannelSequenceNum, sequence)
CNVCARD_CHANNEL_FIELD(GetSimilarChannelNum, similar)
CNVCARD_CHANNEL_FIELD(GetChannalType, type)
CNVCARD_CHANNEL_FIELD(GetChannalDirection, direction)
#undef CNVCARD_CHANNEL_FIELD

QString CNVCard::GetCardTypeName(int i) const
{
    // Copied under the lock, so the name is put together without holding up other threads.
    std::optional<CardHeader> card;
    {
        std::lock_guard lock(m_tablesLock);
        card = ReadCard(m_cardList, i);
    }
    if (!card) {
        WarnBadIndex("GetCardTypeName", i);
        // An empty name stands for a bad index; a card of an unknown model still gets one, such as
        // "1-UNKNOWN".
        return QString();
    }
    return TypeName(*card);
}

int CNVCard::GetVirtualCardTypeNo(int i, QString& name) const
{
    std::optional<CardHeader> card;
    {
        std::lock_guard lock(m_tablesLock);
        card = ReadCard(m_cardList, i);
    }
    if (!card) {
        WarnBadIndex("GetVirtualCardTypeNo", i);
        return -1;
    }
    // The card's type is not checked, so a real card also gets a name from the virtual table.
    // Despite the method's name, the number returned only says whether the index was valid; on -1
    // the caller's name is unchanged.
    name = QLatin1String(VirtualModelName(card->subtype));
    return 0;
}

// Finds a free virtual card by opening a program channel on each in turn and closing it again. The
// result is the card's index in the list, or -1 when the list cannot be read, a card does not fit
// the search or all are busy.
int CNVCard::GetFirstIdleVirtualCard()
{
    // A list of its own: probing must not change what the settings pages see.
    VXTOTEL_PROPERTY list{};
    if (m_library->SYS_GetCardProperty(Bytes(list)) != 0)
        return -1;
    const int count = UsableCardCount(list);
    for (int i = 0; i < count; ++i) {
        const std::optional<CardHeader> card = ReadCard(list, i);
        // A card of another type ends the search instead of being skipped, so a virtual card
        // behind a real one is not found.
        if (!card || card->type != static_cast<std::uint32_t>(kVirtualCardType))
            return -1;
        // A virtual card plays out on video channel 3; its sound goes to the card's first audio
        // output (channel 3 too when the card list names none).
        constexpr unsigned kProbeChannel = 3;
        unsigned audioChannel = kProbeChannel;
        // Takes the first channel with type 1 and direction 1. If the card lists a video output
        // and then an audio output with sequence 4, the probe uses channel 4 for sound.
        for (int j = 0; j < UsableChannelCount(*card); ++j) {
            // Can be dereferenced without a test, because i and j are both within the usable
            // counts of this same list.
            const ChannelRecord channel = *ReadChannel(list, i, j);
            if (channel.type == 1 && channel.direction == 1) {
                audioChannel = channel.sequence;
                break;
            }
        }
        unsigned mode = 0;
        // The probe is opened in the mode the card has now. If that cannot be read, the search
        // ends with -1 and later cards are not tried.
        if (m_library->SYS_GetVideoMode(&mode, static_cast<unsigned>(i), kProbeChannel) != 0)
            return -1;
        // Starts as null, so a library that reports success without giving a handle does not lead
        // to closing one.
        void* probe = nullptr;
        const MEIDA_PROGRAM_INFO info =
            playout::MakeProgramInfo(mode, static_cast<std::uint32_t>(i), kProbeChannel, audioChannel);
        // Any result but 0 counts as busy, and the next card is tried.
        if (m_library->PLAY_OpenProgramChannel(info, &probe) == 0) {
            // The probe only asks whether the card is free; keeping its channel open would leave
            // the card busy for whoever asked.
            if (probe != nullptr) {
                // A failed close is only logged, and the card is still reported as idle.
                if (const int closed = m_library->PLAY_CloseProgramChannel(probe); closed != 0)
                    LOG4CPLUS_WARN(Logger(), "GetFirstIdleVirtualCard: closing the probe channel on card " << i
                                                 << " failed with " << closed);
            }
            return i;
        }
    }
    return -1;
}

// -------------------------------------------------------------------------------------------------
// Sources

void CNVCard::InitVideoSrc()
{
    // The row count and kVideoSourceCount must agree: extra rows do not compile, and a missing row
    // would leave a null name for wcsncpy to read. Keep codes unique, since a look-up by code
    // stops at the first match.
    static constexpr struct { const wchar_t* name; int code; } kVideo[kVideoSourceCount] = {
        {L"CVBS", 0}, {L"YC", 1}, {L"CVBS2", 16}, {L"YUV", 2}, {L"SDI", 4}, {L"Y-CVBS", 7},
        {L"U-CVBS", 8}, {L"V-CVBS", 9}, {L"ASI", 5}, {L"ASI-2", 18}, {L"HDMI", 32},
    };
    for (int k = 0; k < kVideoSourceCount; ++k) {
        // Clearing the entry first ends the name with a zero: at most kSourceNameLength - 1
        // characters are copied, so the last one stays zero even for a name that is cut.
        m_videoSrc[k] = SourceDef{};
        std::wcsncpy(m_videoSrc[k].name, kVideo[k].name, kSourceNameLength - 1);
        m_videoSrc[k].code = kVideo[k].code;
    }
}

void CNVCard::InitAudioSrc()
{
    // Code 18 stands twice; a look-up by code finds "SDI-2".
    static constexpr struct { const wchar_t* name; int code; } kAudio[kAudioSourceCount] = {
        {L"RCA", 0}, {L"XLR", 2}, {L"SDI", 1}, {L"SDI-2", 18}, {L"ASI", 5}, {L"ASI-2", 18}, {L"HDMI", 32},
    };
    // Same steps as for video, but the numbering is separate: "SDI" is 1 here and 4 in the video
    // table.
    for (int k = 0; k < kAudioSourceCount; ++k) {
        m_audioSrc[k] = SourceDef{};
        std::wcsncpy(m_audioSrc[k].name, kAudio[k].name, kSourceNameLength - 1);
        m_audioSrc[k].code = kAudio[k].code;
    }
}

void CNVCard::InitSrc()
{
    InitVideoSrc();
    InitAudioSrc();
    // The position of each list is the number VideoSourceList returns, so the order matters and
    // even the empty list must keep its place. Removing it would shift the ones after it to the
    // wrong cards.
    m_videoSrcLists = {
        QStringList{"CVBS", "YC", "CVBS2"},
        QStringList{"CVBS", "YC", "YUV", "SDI"},
        QStringList{"CVBS", "YC", "YUV"},
        QStringList{"CVBS", "YC", "YUV", "SDI", "Y-CVBS", "U-CVBS", "V-CVBS"},
        QStringList{"CVBS", "YC", "YUV", "Y-CVBS", "U-CVBS", "V-CVBS"},
        QStringList{"SDI"},
        QStringList{"CVBS", "YC", "YUV", "ASI"},
        QStringList{"CVBS", "YC", "YUV", "ASI"},
        QStringList{"SDI"},
        QStringList{"ASI", "ASI-2"},
        QStringList{"CVBS", "YC", "YUV", "SDI"},
        QStringList{},
        QStringList{"HDMI", "SDI"},
        QStringList{"SDI"},
        QStringList{"SDI", "SDI-2"},
        QStringList{"CVBS", "YC", "YUV", "HDMI"},
    };
}

// Kind 0 searches the video table and kind 1 the audio table, so "SDI" gives 4 or 1. The match is
// exact, including case. A null name, an unknown name and another kind all give -1.
int CNVCard::SearchSrcDef(int kind, const wchar_t* name) const
{
    if (name == nullptr)
        return -1;
    auto search = [name](const auto& table) {
        for (const SourceDef& entry : table) {
            if (std::wcscmp(entry.name, name) == 0)
                return entry.code;
        }
        return -1;
    };
    if (kind == 0)
        return search(m_videoSrc);
    if (kind == 1)
        return search(m_audioSrc);
    return -1;
}

// The reverse of SearchSrcDef. The returned name lies inside this object's own table, so it must
// not be used after the object is gone.
const wchar_t* CNVCard::SearchDefSrc(int kind, int code) const
{
    // Lets the result of a failed SearchSrcDef be passed straight in.
    if (code == -1)
        return nullptr;
    // The return type is spelled out because a name and nullptr would otherwise be deduced as two
    // different types, which does not compile.
    auto search = [code](const auto& table) -> const wchar_t* {
        for (const SourceDef& entry : table) {
            if (entry.code == code)
                return entry.name;
        }
        return nullptr;
    };
    if (kind == 0)
        return search(m_videoSrc);
    if (kind == 1)
        return search(m_audioSrc);
    return nullptr;
}

// Null means the card or its model is not known, while a known model without choices gives an
// empty list; type 0x6200 is such a case. The pointer leads into this object and lasts as long as
// it does.
const QStringList* CNVCard::ListVideoSrc(int i) const
{
    std::optional<CardHeader> card;
    {
        std::lock_guard lock(m_tablesLock);
        card = ReadCard(m_cardList, i);
    }
    if (!card) {
        WarnBadIndex("ListVideoSrc", i);
        return nullptr;
    }
    const int list = VideoSourceList(*card);
    return list < 0 ? nullptr : &m_videoSrcLists[static_cast<std::size_t>(list)];
}

// Appends the audio sources that go with the chosen video source. The list is not cleared, so a
// caller refilling a menu has to empty it first. A bad index is logged and adds nothing.
void CNVCard::ListAudioSrc(int i, const QString& videoSource, QStringList& out) const
{
    std::optional<CardHeader> card;
    {
        std::lock_guard lock(m_tablesLock);
        card = ReadCard(m_cardList, i);
    }
    if (!card) {
        WarnBadIndex("ListAudioSrc", i);
        return;
    }
    const std::uint32_t sub = card->subtype;
    const QStringList analogue{"RCA", "XLR"};
    switch (card->type) {
    case 0x2000:
        out << analogue;
        break;
    case 0x5000:
        // On these cards the sound follows the picture: subtype 0x5024 offers "SDI" with SDI
        // video, and "RCA" and "XLR" with the others.
        if (InRange(sub, 0x5000, 0x500F) || InRange(sub, 0x5020, 0x502F)) {
            if (videoSource == QLatin1String("SDI"))
                out << "SDI";
            else
                out << analogue;
        } else if (InRange(sub, 0x5010, 0x501F) || InRange(sub, 0x5030, 0x503F)) {
            out << analogue;
        } else if (InRange(sub, 0x5040, 0x504F)) {
            out << "SDI";
        }
        break;
    case 0x5100:
        if (sub == 0x5100) {
            if (videoSource == QLatin1String("ASI"))
                out << "ASI";
            else
                out << analogue;
        } else if (sub == 0x5110) {
            out << analogue;
        }
        break;
    case 0x5500:
        if (sub == 0x5500) {
            out << "SDI";
        } else if (sub == 0x5510) {
            // Only the two ASI inputs have a matching sound source here; another video source adds
            // nothing.
            if (videoSource == QLatin1String("ASI"))
                out << "ASI";
            else if (videoSource == QLatin1String("ASI-2"))
                out << "ASI-2";
        }
        break;
    case 0x6000:
        // One entry in either case, with "RCA" standing for every video source other than SDI.
        out << (videoSource == QLatin1String("SDI") ? "SDI" : "RCA");
        break;
    case 0x6200:
    case 0x6300:
        if (videoSource == QLatin1String("SDI"))
            out << "SDI";
        else if (videoSource == QLatin1String("HDMI"))
            out << "HDMI";
        break;
    default:
        break;
    }
}

// -------------------------------------------------------------------------------------------------
// Channel tables

int CNVCard::GetAllChannel(int direction, int type, tagCardChannelGrpInfo* out) const
{
    // Only a missing table is an error. Finding no matching channel still returns 0, with a count
    // of 0.
    if (out == nullptr) {
        LOG4CPLUS_WARN(Logger(), "GetAllChannel: no table to fill");
        return -1;
    }
    // The scan runs on a copy, so it sees one consistent list even if GetTotalCardInfo replaces
    // the shared one meanwhile.
    VXTOTEL_PROPERTY list{};
    {
        std::lock_guard lock(m_tablesLock);
        list = m_cardList;
    }
    int filled = 0;
    const int cards = UsableCardCount(list);
    // Both loops stop when the table is full, and channels beyond that are left out without a
    // message.
    for (int i = 0; i < cards && filled < tagCardChannelGrpInfo::kMaxChannels; ++i) {
        const CardHeader card = *ReadCard(list, i);
        const int channels = UsableChannelCount(card);
        for (int j = 0; j < channels && filled < tagCardChannelGrpInfo::kMaxChannels; ++j) {
            const ChannelRecord channel = *ReadChannel(list, i, j);
            if (channel.direction != direction || channel.type != type)
                continue;
            // Matches are packed from the front, and entries from the final count on keep what the
            // caller had in them.
            tagCardChannelInfo& entry = out->channels[filled++];
            // This is the sequence as the library numbers it, while the name shows it one higher:
            // card number 0 goes with a name such as "1-Vx400".
            entry.cardNumber = static_cast<int>(card.sequence);
            const std::wstring name = TypeName(card).toStdWString();
            // Leaves room for the closing zero, so a long name is cut and not written past the
            // array.
            const std::size_t length = std::min<std::size_t>(name.size(), std::size(entry.name) - 1);
            std::wmemcpy(entry.name, name.data(), length);
            entry.name[length] = L'\0';
            entry.channelSequence = channel.sequence;
            entry.similarChannel = channel.similar;
        }
    }
    out->count = filled;
    return 0;
}

// Rebuilds one of the four stored tables from the present card list. GetTotalCardInfo does not
// refresh them, so call this after it for each table that is needed. Other values of direction or
// type are ignored.
void CNVCard::GetAllCh(int direction, int type)
{
    if ((direction != 0 && direction != 1) || (type != 0 && type != 1))
        return;
    tagCardChannelGrpInfo table{};
    // Runs before the lock below because GetAllChannel takes m_tablesLock itself. Its result needs
    // no check, as a null table is its only error.
    GetAllChannel(direction, type, &table);
    std::lock_guard lock(m_tablesLock);
    // Gives 0 for video inputs, 1 for audio inputs, 2 for video outputs and 3 for audio outputs:
    // direction 1 with type 0 is 1 * 2 + 0 = 2.
    m_channelTables[static_cast<std::size_t>(direction * 2 + type)] = table;
}

// Knows only kinds 4 and 5, a numbering of its own that differs from GetChannelTable's. The
// pointer leads to the stored table, so a later GetAllCh shows through it; GetChannelTable hands
// out a copy taken under the lock.
const tagCardChannelGrpInfo* CNVCard::InitLstEx(int kind) const
{
    if (kind == 4)
        return &m_channelTables[0];  // input video channels
    if (kind == 5)
        return &m_channelTables[2];  // output video channels
    return nullptr;
}

bool CNVCard::GetChannelTable(int kind, tagCardChannelGrpInfo& out) const
{
    // Kinds here are the positions GetAllCh computes, 0 to 3. For another kind the caller's table
    // is left unchanged.
    if (kind < 0 || kind > 3)
        return false;
    std::lock_guard lock(m_tablesLock);
    out = m_channelTables[static_cast<std::size_t>(kind)];
    return true;
}

// -------------------------------------------------------------------------------------------------
// Inputs and the card as a whole, mapped

int CNVCard::GetVideoInputContrast(unsigned card, unsigned* value, unsigned channel)
{
    // The lambda puts the output pointer where this library function expects it, so MappedRead can
    // serve functions with different argument orders.
    return MappedRead(value, [&](unsigned* v) { return m_library->SYS_GetVideoInputContrast(card, v, channel); });
}

int CNVCard::SetVideoInputContrast(unsigned card, unsigned value, unsigned channel)
{
    return Mapped(m_library->SYS_SetVideoInputContrast(card, value, channel));
}

int CNVCard::GetVideoInputBrightness(unsigned card, unsigned* value, unsigned channel)
{
    return MappedRead(value, [&](unsigned* v) { return m_library->SYS_GetVideoInputBrightness(card, v, channel); });
}

int CNVCard::SetVideoInputBrightness(unsigned card, unsigned value, unsigned channel)
{
    return Mapped(m_library->SYS_SetVideoInputBrightness(card, value, channel));
}

int CNVCard::GetVideoInputSaturation(unsigned card, unsigned* value, unsigned channel)
{
    return MappedRead(value, [&](unsigned* v) { return m_library->SYS_GetVideoInputSaturation(card, v, channel); });
}

int CNVCard::SetVideoInputSaturation(unsigned card, unsigned value, unsigned channel)
{
    return Mapped(m_library->SYS_SetVideoInputSaturation(card, value, channel));
}

int CNVCard::GetVideoInputHue(unsigned card, unsigned* value, unsigned channel)
{
    return MappedRead(value, [&](unsigned* v) { return m_library->SYS_GetVideoInputHue(card, v, channel); });
}

int CNVCard::SetVideoInputHue(unsigned card, unsigned value, unsigned channel)
{
    return Mapped(m_library->SYS_SetVideoInputHue(card, value, channel));
}

int CNVCard::RestoreDefault(unsigned card)
{
    // As with the setters, the caller learns only 0 or -1, not the library's reason.
    return Mapped(m_library->SYS_RestoreDefault(card));
}

int CNVCard::GetVideoMode(unsigned* mode, unsigned card, unsigned channel)
{
    // The mode comes first and the card second, the reverse of the order in the input getters
    // above.
    return MappedRead(mode, [&](unsigned* v) { return m_library->SYS_GetVideoMode(v, card, channel); });
}

int CNVCard::SetVideoMode(unsigned mode, unsigned card, unsigned channel)
{
    return Mapped(m_library->SYS_SetVideoMode(mode, card, channel));
}

int CNVCard::GetVideoSource(unsigned card, unsigned* source, unsigned channel)
{
    const int result =
        MappedRead(source, [&](unsigned* v) { return m_library->SYS_GetVideoSource(card, v, channel); });
    // MappedRead leaves the value alone on failure, which could let an old source pass for the
    // current one. The marker equals no code in the source tables, so the comparison fails and the
    // source gets set.
    if (result != 0 && source != nullptr)
        *source = 0xFFFFFFFFu;  // callers compare it with the configured source and then set that
    return result;
}

int CNVCard::GetSyncSource(unsigned* source, unsigned card)
{
    return MappedRead(source, [&](unsigned* v) { return m_library->SYS_GetSyncSource(v, card); });
}

int CNVCard::SetSyncSource(unsigned source, unsigned card)
{
    return Mapped(m_library->SYS_SetSyncSource(source, card));
}

// -------------------------------------------------------------------------------------------------
// Passed through without any check

int CNVCard::SetVideoSource(unsigned card, unsigned source, unsigned channel)
{
    // The library's own code comes back from here on, not 0 or -1. With the default library that
    // is 3, so test for a result other than 0 and not for a negative one.
    return m_library->SYS_SetVideoSource(card, source, channel);
}

int CNVCard::SetAudioSource(unsigned card, unsigned source, unsigned channel)
{
    return m_library->SYS_SetAudioSource(card, source, channel);
}

int CNVCard::GetVideoInputStatus(unsigned card, unsigned& status, unsigned channel)
{
    // The library writes straight into the caller's variable, without the local that MappedRead
    // puts in between, so its content after an error is up to the library.
    return m_library->SYS_GetVideoInputStatus(card, &status, channel);
}

int CNVCard::GetAudioSource(unsigned card, unsigned& source, unsigned channel)
{
    return m_library->SYS_GetAudioSource(card, &source, channel);
}

int CNVCard::SetVideoRelayMode(unsigned a, unsigned b, unsigned c)
{
    return m_library->SYS_SetVideoRelayMode(a, b, c);
}

int CNVCard::GetVideoRelayMode(unsigned a, unsigned& mode, unsigned c)
{
    return m_library->SYS_GetVideoRelayMode(a, &mode, c);
}

int CNVCard::SetAudioRelayMode(unsigned a, unsigned b, unsigned c)
{
    return m_library->SYS_SetAudioRelayMode(a, b, c);
}

int CNVCard::GetAudioRelayMode(unsigned a, unsigned& mode, unsigned c)
{
    return m_library->SYS_GetAudioRelayMode(a, &mode, c);
}

int CNVCard::GetVideoOutput(unsigned a, void* out, unsigned c)
{
    // The buffer is untyped and its size is not passed on, so the caller must make it large enough
    // for what the library writes.
    return m_library->SYS_GetVideoOutput(a, out, c);
}

int CNVCard::SetVideoOutput(unsigned a, unsigned b, unsigned c)
{
    return m_library->SYS_SetVideoOutput(a, b, c);
}

int CNVCard::GetAudioOutput(unsigned a, void* out, unsigned c)
{
    return m_library->SYS_GetAudioOutput(a, out, c);
}

int CNVCard::SetAudioOutput(unsigned a, unsigned b, unsigned c)
{
    return m_library->SYS_SetAudioOutput(a, b, c);
}

int CNVCard::GetBoardVersion(std::uint32_t& version, unsigned card)
{
    // The version functions take the output first and the card second, although both are plain
    // 32-bit numbers on most platforms.
    return m_library->SYS_GetBoardVersion(&version, card);
}

int CNVCard::GetFpgaVersion(std::uint32_t& version, unsigned card)
{
    return m_library->SYS_GetFpgaVersion(&version, card);
}

int CNVCard::GetDriverVersion(std::uint32_t& version, unsigned card)
{
    return m_library->SYS_GetDriverVersion(&version, card);
}

int CNVCard::GetSdkVersion(std::uint32_t& version, unsigned card)
{
    return m_library->SYS_GetSdkVersion(&version, card);
}

int CNVCard::InitialFieldEvent(const wchar_t* name, void*& event, unsigned card)
{
    // The handle goes to the caller and is not kept here, so this class will not close it on
    // destruction; the caller has to use CloseFieldEvent.
    return m_library->SYS_InitialFieldEvent(name, &event, card);
}

int CNVCard::CloseFieldEvent(void* event, unsigned card)
{
    return m_library->SYS_CloseFieldEvent(event, card);
}

int CNVCard::GetFieldNumber(unsigned& number, unsigned card)
{
    return m_library->SYS_GetFieldNumber(&number, card);
}

int CNVCard::GetCardTimeStamp(std::int64_t& stamp, unsigned card)
{
    return m_library->SYS_GetCardTimeStamp(&stamp, card);
}

int CNVCard::GetDirectShowTimer(std::int64_t& time, unsigned card)
{
    // A time of 0 can be a real reading, so only the result tells whether the call worked.
    return m_library->SYS_GetDirectShowTimer(&time, card);
}

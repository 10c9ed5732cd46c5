/*
 * Turns an INI-style text into a list of cards with their channels, or into a message about the
 * first fault found. ParseInventory walks the text line by line and collects each card section in
 * a PendingCard; only after the last line does BuildCard turn these into finished cards, reading
 * the channel lines through ParseChannel. ReadInventoryFile puts size and open checks before the
 * same parser, while DefaultInventory builds one fixed card without any text. Failures travel as
 * the string alternative of a variant, so a caller must test for it before taking the value.
 */
#include "config/Inventory.h"

#include "config/VideoModes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace vexmira {

// Direction is not part of the search, because BuildCard refuses a sequence number shared by an
// input and an output of one kind. The pointer refers into the card's own channel list and lasts
// only as long as that list stays unchanged.
const InventoryChannel* InventoryCard::FindChannel(ChannelKind kind, std::uint32_t seq) const noexcept
{
    for (const auto& c : channels) {
        if (c.kind == kind && c.sequence == seq)
            return &c;
    }
    return nullptr;
}

// Searches by the similar-channel number, not the sequence number: on the default card, index 3
// finds the input whose sequence is 4.
const InventoryChannel* InventoryCard::FindVideoInput(std::uint32_t index) const noexcept
{
    for (const auto& c : channels) {
        if (c.kind == ChannelKind::Video && c.direction == Direction::Input && c.similar == index)
            return &c;
    }
    return nullptr;
}

Inventory DefaultInventory()
{
    InventoryCard card;
    card.type = 0x6000;
    card.subType = 0x6000;
    card.sequence = 0;
    const auto in = Direction::Input;
    const auto out = Direction::Output;
    const auto video = ChannelKind::Video;
    const auto audio = ChannelKind::Audio;
    const std::uint32_t mode = 30;  // 1080i 50 Hz
    // Sequence numbers run through inputs and outputs of one kind together, while similar-channel
    // numbers restart for each direction. The video output therefore holds sequence 3 with similar
    // number 0, and the fourth video input has sequence 4 with similar number 3.
    card.channels = {
        {in, video, 0, 0, mode},  {in, video, 1, 1, mode},  {in, video, 2, 2, mode},
        {in, video, 4, 3, mode},  {out, video, 3, 0, mode}, {in, audio, 0, 0, 0},
        {in, audio, 1, 1, 0},     {in, audio, 3, 2, 0},     {out, audio, 2, 0, 0},
    };
    Inventory inventory;
    inventory.cards.push_back(card);
    return inventory;
}

namespace {

// Carriage returns count as blanks so that files with CRLF line ends parse like others. The result
// is a view into the caller's text and must not outlive it.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 0x7F would be where char is signed.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Decimal or 0x-prefixed hexadecimal, no sign, whole text.
std::optional<std::uint32_t> ParseNumber(std::string_view s)
{
    int base = 10;
    // A bare "0x" stays in base 10 and is refused at the "x"; "0x6000" gives 24576.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    // from_chars stops quietly at the first character that is no digit, so "12a" is caught only by
    // comparing the end pointer. A value above 4294967295 is caught by the error code.
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

// Trimming before each word makes a run of blanks count as one separator, so no empty words arise.
// The words are views into the argument.
std::vector<std::string_view> Words(std::string_view s)
{
    std::vector<std::string_view> words;
    while (true) {
        s = Trim(s);
        if (s.empty())
            break;
        const auto end = s.find_first_of(" \t");
        words.push_back(s.substr(0, end));
        if (end == std::string_view::npos)
            break;
        s.remove_prefix(end);
    }
    return words;
}

// Holds a section's values until the whole text is read, since a VideoMode line may follow the
// channels that inherit it. Type and sequence are optional so that BuildCard can tell a missing
// key from a given 0.
struct PendingCard {
    int line = 0;
    OutputTarget output;
    std::array<std::string, 4> captureFiles;
    std::optional<std::uint32_t> type;
    std::uint32_t subType = 0;
    std::optional<std::uint32_t> sequence;
    std::uint32_t videoMode = 30;
    std::map<std::uint32_t, std::pair<int, std::string>> channelLines;  // key number -> (line, value)
};

std::string At(int line, const std::string& text)
{
    return "line " + std::to_string(line) + ": " + text;
}

// Reads one channel value; the line number serves only the messages. With card mode 30, "in video
// 4 3" gives a video input with sequence 4, similar number 3 and mode 30, and a fifth word would
// replace that mode.
std::variant<InventoryChannel, std::string> ParseChannel(std::string_view value, std::uint32_t cardMode, int line)
{
    const auto words = Words(value);
    if (words.size() < 4 || words.size() > 5)
        return At(line, "a channel is \"<in|out> <video|audio> <sequence> <similar> [video mode]\"");
    InventoryChannel ch;
    const auto dir = Lower(words[0]);
    if (dir == "in")
        ch.direction = Direction::Input;
    else if (dir == "out")
        ch.direction = Direction::Output;
    else
        return At(line, "direction must be \"in\" or \"out\"");
    const auto kind = Lower(words[1]);
    if (kind == "video")
        ch.kind = ChannelKind::Video;
    else if (kind == "audio")
        ch.kind = ChannelKind::Audio;
    else
        return At(line, "kind must be \"video\" or \"audio\"");
    const auto seq = ParseNumber(words[2]);
    const auto similar = ParseNumber(words[3]);
    // The range is checked before the narrowing casts below, which would otherwise turn 256 into
    // 0.
    if (!seq || *seq > 255 || !similar || *similar > 255)
        return At(line, "sequence and similar-channel numbers are 0 to 255");
    ch.sequence = static_cast<std::uint8_t>(*seq);
    ch.similar = static_cast<std::uint8_t>(*similar);
    if (ch.kind == ChannelKind::Video) {
        ch.videoMode = cardMode;
        if (words.size() == 5) {
            const auto mode = ParseNumber(words[4]);
            if (!mode || !FindVideoMode(*mode))
                return At(line, "unknown video mode \"" + std::string(words[4]) + "\"");
            ch.videoMode = *mode;
        }
    } else if (words.size() == 5) {
        return At(line, "an audio channel has no video mode");
    }
    return ch;
}

// Stops at the first bad channel and returns its message instead of a partly filled card. Index is
// the card's place among the sections and stands in for a missing Sequence key.
std::variant<InventoryCard, std::string> BuildCard(const PendingCard& p, std::uint32_t index)
{
    if (!p.type)
        return At(p.line, "the card has no Type");
    InventoryCard card;
    card.type = *p.type;
    card.subType = p.subType;
    card.sequence = p.sequence.value_or(index);
    card.output = p.output;
    card.captureFiles = p.captureFiles;
    if (p.channelLines.size() > kMaxChannelsPerCard)
        return At(p.line, "a card has at most 9 channels");
    // The two sets differ in scope: sequence numbers must be unique per kind across both
    // directions, similar-channel numbers only within one direction. "in video 3 0" and "out video
    // 3 0" therefore clash on the sequence, not on the similar number.
    std::set<std::pair<ChannelKind, std::uint8_t>> sequences;
    std::set<std::tuple<Direction, ChannelKind, std::uint8_t>> similars;
    // The map yields channels by key number, so Channel1 comes before Channel2 even if the file
    // lists them the other way round.
    for (const auto& [key, entry] : p.channelLines) {
        auto parsed = ParseChannel(entry.second, p.videoMode, entry.first);
        if (auto* error = std::get_if<std::string>(&parsed))
            return *error;
        const auto& ch = std::get<InventoryChannel>(parsed);
        if (!sequences.insert({ch.kind, ch.sequence}).second)
            return At(entry.first, "sequence number used twice for one kind of channel");
        if (!similars.insert({ch.direction, ch.kind, ch.similar}).second)
            return At(entry.first, "similar-channel number used twice for one kind of channel");
        card.channels.push_back(ch);
    }
    return card;
}

}  // namespace

InventoryResult ParseInventory(std::string_view text)
{
    if (text.size() > kMaxInventoryBytes)
        return std::string("the file is larger than 64 KiB");
    std::map<std::uint32_t, PendingCard> cards;
    // Points into the map above; adding later sections leaves it valid because std::map does not
    // move its elements.
    PendingCard* current = nullptr;
    int lineNumber = 0;
    std::size_t pos = 0;
    // The "<=" lets a last line without a newline through, and setting pos to size + 1 then ends
    // the loop. An empty text is one empty line and gives an inventory without cards.
    while (pos <= text.size()) {
        const auto end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() + 1 : end + 1;
        ++lineNumber;
        // A comment may start anywhere in a line, so no value, file paths included, can contain
        // ";" or "#".
        if (const auto comment = line.find_first_of(";#"); comment != std::string_view::npos)
            line = line.substr(0, comment);
        line = Trim(line);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            // Also refuses a lone "[", so the line has at least two characters when the brackets
            // are cut off below.
            if (line.back() != ']')
                return At(lineNumber, "a section name ends with \"]\"");
            const auto name = Lower(Trim(line.substr(1, line.size() - 2)));
            std::optional<std::uint32_t> number;
            if (name.starts_with("card"))
                number = ParseNumber(std::string_view(name).substr(4));
            // A name that does not begin with "card" leaves the number empty and gets the same
            // message as one out of range.
            if (!number || *number < 1 || *number > kMaxCards)
                return At(lineNumber, "sections are [Card1] to [Card16]");
            if (cards.contains(*number))
                return At(lineNumber, "card section given twice");
            current = &cards[*number];
            current->line = lineNumber;
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string_view::npos)
            return At(lineNumber, "expected \"key=value\"");
        if (!current)
            return At(lineNumber, "a value outside a [CardN] section");
        const auto key = Lower(Trim(line.substr(0, eq)));
        // Only the key is lowercased; the value keeps its case because paths depend on it.
        // Splitting at the first "=" lets the value contain more of them.
        const auto value = Trim(line.substr(eq + 1));
        if (key.starts_with("channel")) {
            const auto n = ParseNumber(std::string_view(key).substr(7));
            if (!n || *n < 1 || *n > kMaxChannelsPerCard)
                return At(lineNumber, "channel keys are Channel1 to Channel9");
            // emplace leaves an existing entry alone and reports it, which is how a repeated
            // channel is noticed. Other keys given twice simply keep the last value.
            if (!current->channelLines.emplace(*n, std::pair{lineNumber, std::string(value)}).second)
                return At(lineNumber, "channel given twice");
            continue;
        }
        if (key.starts_with("capturefile")) {
            const auto n = ParseNumber(std::string_view(key).substr(11));
            if (!n || *n > 3 || value.empty())
                return At(lineNumber, "capture files are CaptureFile0 to CaptureFile3=<path>");
            current->captureFiles[*n] = std::string(value);
            continue;
        }
        if (key == "programoutput") {
            auto output = ParseOutputTarget(value);
            if (auto* error = std::get_if<std::string>(&output))
                return At(lineNumber, *error);
            current->output = std::get<OutputTarget>(output);
            continue;
        }
        // The keys left from here on are all numeric, so the value is parsed before the key is
        // known to be valid.
        const auto number = ParseNumber(value);
        if (!number)
            return At(lineNumber, "\"" + std::string(value) + "\" is not a number");
        if (key == "type")
            current->type = *number;
        else if (key == "subtype")
            current->subType = *number;
        else if (key == "sequence")
            current->sequence = *number;
        else if (key == "videomode") {
            if (!FindVideoMode(*number))
                return At(lineNumber, "unknown video mode " + std::to_string(*number));
            current->videoMode = *number;
        } else {
            return At(lineNumber, "unknown key \"" + key + "\"");
        }
    }
    Inventory inventory;
    std::uint32_t index = 0;
    // Cards come out in ascending section number whatever their order in the text, and index
    // counts without gaps: with only [Card2] and [Card5], the default sequences are 0 and 1.
    for (const auto& [number, pending] : cards) {
        auto card = BuildCard(pending, index++);
        if (auto* error = std::get_if<std::string>(&card))
            return *error;
        inventory.cards.push_back(std::move(std::get<InventoryCard>(card)));
    }
    return inventory;
}

std::variant<OutputTarget, std::string> ParseOutputTarget(std::string_view value)
{
    value = Trim(value);
    const auto space = value.find_first_of(" \t");
    const auto kind = Lower(value.substr(0, space));
    // Only the first blank separates the kind from its argument, so a file path may contain
    // spaces.
    const auto rest = space == std::string_view::npos ? std::string_view{} : Trim(value.substr(space));
    OutputTarget out;
    if (kind == "off" && rest.empty()) {
        out.kind = OutputKind::Off;
    } else if (kind == "window" && rest.empty()) {
        out.kind = OutputKind::Window;
    } else if (kind == "file" && !rest.empty()) {
        out.kind = OutputKind::File;
        out.target = std::string(rest);
    } else if (kind == "stream" && rest.starts_with("udp://") && rest.size() > 6 &&
               rest.find_first_of(" \t") == std::string_view::npos) {
        // UDP only: an output address must not make the card run another protocol (or read files).
        out.kind = OutputKind::Stream;
        out.target = std::string(rest);
    } else {
        return std::string("ProgramOutput is \"off\", \"window\", \"file <path>\" or \"stream udp://<host>:<port>\"");
    }
    return out;
}

InventoryResult ReadInventoryFile(const std::filesystem::path& path)
{
    std::error_code ec;
    // The error_code overload reports a missing or unreadable path as a message instead of an
    // exception, and the size is known before anything is loaded.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return "cannot read " + path.string() + ": " + ec.message();
    if (size > kMaxInventoryBytes)
        return path.string() + " is larger than 64 KiB";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot open " + path.string();
    std::ostringstream text;
    text << in.rdbuf();
    // The parser applies the size limit again to the text actually read, which covers a file that
    // grew after the check above.
    auto result = ParseInventory(text.str());
    if (auto* error = std::get_if<std::string>(&result))
        *error = path.string() + ", " + *error;
    return result;
}

}  // namespace vexmira

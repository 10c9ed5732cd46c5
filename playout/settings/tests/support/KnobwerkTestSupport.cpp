/*
 * Builds the surroundings the settings tests run in: a temporary run folder, a frame and a plug-in
 * that record calls instead of acting on them, and raw card lists. A frame reads the configuration
 * and language tables of its run folder, so the folder has to be filled first. Expected texts are
 * looked up in the source tree's English table, so tests name a text id and not its wording.
 */
#include "support/KnobwerkTestSupport.h"

#include "Corestead/card/CardRecords.h"
#include "Corestead/frame/MessageBox.h"

#include <QFile>
#include <QTextStream>

#include <cstring>
#include <filesystem>

namespace knobwerk_test {

RunFolder::RunFolder()
{
    const std::filesystem::path data = std::filesystem::path(AIRVANE_SOURCE_DIR) / "data";
    for (const char* table : {"Lexipan.lang", "Lexipat.lang", "Lexipen.lang"})
        std::filesystem::copy_file(data / table, m_dir / table);
    WriteConfig("<Language value=\"2\"/><RunMode value=\"3\"/>");
}

// Replaces the whole file; keys from an earlier call do not remain.
void RunFolder::WriteConfig(const std::string& keys)
{
    airvane_test::WriteFileBytes(ConfigPath(), "<Airvane>" + keys + "</Airvane>");
}

std::string RunFolder::ReadConfig() const
{
    return airvane_test::ReadFileBytes(ConfigPath());
}

QString RunFolder::Folder() const
{
    return QString::fromStdString(m_dir.Path().string());
}

RecordingFrame::RecordingFrame(const QString& folder, std::shared_ptr<playout::fakes::RecordingCardLibrary> card)
    : CDCBaseOutFrame(folder, card ? std::shared_ptr<playout::ICardLibrary>(std::move(card)) : nullptr)
{
}

// Answers at once as if OK had been pressed, so a test never stops at a box and can inspect the
// calls later.
long RecordingFrame::OnMessageBox(const QString& caption, const QString& text, unsigned int type)
{
    m_messageBoxes.push_back({caption, text, type});
    return IDOK;
}

RecordingPlugIn::RecordingPlugIn(const QString& sysName)
{
    SetInfo(1100, sysName, sysName, nullptr, nullptr);
}

int RecordingPlugIn::_DocProc(int id, long wParam, long lParam)
{
    m_calls.push_back({id, wParam, lParam});
    return 0;
}

// Fills the record by byte offsets. The list starts zeroed, so unused slots read as 0. Counts must
// fit the record's fixed number of cards and channels.
VXTOTEL_PROPERTY MakeCardList(const std::vector<CardSpec>& cards)
{
    using namespace playout::cardlist;
    VXTOTEL_PROPERTY list{};
    unsigned char* bytes = Bytes(list);
    // memcpy writes the four bytes at any offset without needing an aligned address.
    auto put32 = [](unsigned char* at, std::int32_t value) { std::memcpy(at, &value, sizeof value); };
    put32(bytes + kCountOffset, static_cast<std::int32_t>(cards.size()));
    for (std::size_t i = 0; i < cards.size(); ++i) {
        unsigned char* card = bytes + kFirstCardOffset + i * kCardSize;
        put32(card + kCardTypeOffset, static_cast<std::int32_t>(cards[i].type));
        put32(card + kCardSubTypeOffset, static_cast<std::int32_t>(cards[i].subtype));
        put32(card + kCardChannelCountOffset, static_cast<std::int32_t>(cards[i].channels.size()));
        put32(card + kCardSequenceOffset, cards[i].sequence);
        for (std::size_t j = 0; j < cards[i].channels.size(); ++j) {
            unsigned char* channel = card + kFirstChannelOffset + j * kChannelSize;
            const ChannelSpec& spec = cards[i].channels[j];
            // Sequence and similar take one byte each, so values must stay within 0 to 255.
            channel[kChannelSequenceOffset] = static_cast<unsigned char>(spec.sequence);
            channel[kChannelSimilarOffset] = static_cast<unsigned char>(spec.similar);
            put32(channel + kChannelTypeOffset, spec.type);
            put32(channel + kChannelDirectionOffset, spec.direction);
        }
    }
    return list;
}

QString EnglishText(unsigned int id)
{
    QFile file(QStringLiteral(AIRVANE_SOURCE_DIR "/data/Lexipen.lang"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QTextStream in(&file);
    // The tab ends the id, so 1904 does not match the line of 19044.
    const QString prefix = QString::number(id) + u'\t';
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    // A missing table or id gives an empty text.
    return {};
}

}  // namespace knobwerk_test

/*
 * Stateless rules of the caption panel: which layer a list row stands for, how the client area is
 * split between list and dialogs, and how a message's text is copied into a fixed buffer.
 */
#include "Capsway/view/CapswayViewRules.h"

#include <cstring>

namespace capsway {

CaptionLayer LayerForRow(int row) noexcept
{
    if (row < 1 || row >= kCaptionLayerCount)
        return CaptionLayer::StationLogo;
    return static_cast<CaptionLayer>(row);
}

CapswayLayout ComputeLayout(const QRect& client, const QRect& listArea, const QRect& dialogArea) noexcept
{
    QRect list = client;
    QRect dialogs = client;
    if (client.height() < listArea.height()) {
        list.setBottom(list.top() + listArea.height() - 1);
        dialogs.setBottom(dialogs.top() + dialogArea.height() - 1);
    }
    // With a list 200 and dialogs 600 wide, a client of 720 squeezes the list to 120. At 700 or
    // less the list keeps 200 and the dialogs run past the client's right edge.
    if (client.width() > dialogArea.width() + listArea.width() / 2)
        list.setRight(client.right() - dialogArea.width());
    else
        list.setRight(list.left() + listArea.width() - 1);
    dialogs.setLeft(list.right() + 1);
    if (dialogs.width() < dialogArea.width())
        dialogs.setRight(dialogs.left() + dialogArea.width() - 1);
    return {list, dialogs};
}

std::optional<CapswayText> CopyMessageText(const char* source) noexcept
{
    if (source == nullptr)
        return std::nullopt;
    CapswayText text;
    // Never read past the first NUL: the sender's buffer may be shorter than 260 bytes.
    const std::size_t length = strnlen(source, CapswayText::kBytes);
    // No NUL within kBytes: the last byte is given up for the terminator and the text is marked as
    // cut.
    text.cut = length == CapswayText::kBytes;
    const std::size_t copied = text.cut ? CapswayText::kBytes - 1 : length;
    std::memcpy(text.bytes.data(), source, copied);
    text.bytes[copied] = '\0';
    return text;
}

}  // namespace capsway

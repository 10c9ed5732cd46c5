#pragma once
// Small operations that several settings pages share: turning a card channel entry back into the
// numbers the configuration stores, and cleaning a folder text.
//
// Channel table kinds: 0 input video, 1 input audio, 2 output video, 3 output audio (the card
// wrapper's tables as the settings dialog rebuilt them when it opened).
//
// Threads: any; the card wrapper guards its own tables.
#include <QString>

class CNVCard;
struct tagCardChannelInfo;

namespace playout {

// The list text of a channel entry: "<name>-V<n>-A<n>" with n its similar-channel number + 1.
QString ChannelEntryText(const tagCardChannelInfo& entry);

// The channel sequence number of the first entry of that kind's table with this card index and
// similar-channel number; -1 when none has them, for another kind or without a card wrapper.
int FindChannelSequence(const CNVCard* card, int kind, int cardIndex, int similarChannel);

}  // namespace playout

// An empty entry leaves both outputs as they are. Otherwise the card index is the number before the
// first "-", minus 1 (-1 without a "-"); the channel number is read between the last "V" and the last
// "-" for the video kinds 0 and 2, after the last "A" for the audio kinds 1 and 3 (so a model name
// holding "V" or "A" does not matter); the sequence number is FindChannelSequence of that number - 1.
// Another kind gives the sequence number -1.
void ParseChannelEntry(const CNVCard* card, int kind, int* cardIndex, int* sequence, const QString& entry);

// A folder text as the configuration stores it: trailing "/" dropped (the root "/" stays), a
// relative folder kept as it is (the host resolves it against the program folder), "" stays "".
QString NormalizeFolderPath(const QString& path);

namespace playout {

// A port the link can listen on: decimal digits only, 1 to 65535.
bool IsPortText(const QString& text);
// A peer address: an IPv4 address (four numbers 0 to 255) or a host name of letters, digits, "-" and
// "." (no empty label, no label beginning or ending with "-", at most 253 characters). A text of
// digits and dots only must be a whole IPv4 address.
bool IsPeerAddress(const QString& text);

}  // namespace playout

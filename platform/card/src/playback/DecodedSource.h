#pragma once
// A clip's pictures and sound decoded through the media graph (showpipe::CMediaDecoder): the decoder
// runs unpaced on its own thread and fills a short queue of pictures ahead of the frame the deck last
// asked for, already scaled to where the picture lands in the video mode (letterbox or pillarbox by
// aspect), and a ring of 48 kHz stereo sound. When the queue is full the decoder waits; a cue to
// another frame (open, trim, switch, seek) moves it there. The decoder's threads run above ordinary
// work (CMediaDecoder's onAir), so a busy machine does not hold them back.
//
// Real time, Draw never waits: a picture not decoded yet is drawn as the nearest one that is. With
// waitForPictures (the stepped clock of the tests) Draw and ReadSound wait, at most waitLimit, until
// what they ask for is decoded, so every output frame is the same on every run.
#include "playback/Deck.h"
#include "playback/FrameSource.h"

#include <chrono>
#include <memory>

namespace vexmira {

struct DecodedSourceOptions {
    int width = 0;           // the video mode's picture
    int height = 0;
    int aspectX = 16;        // its display aspect
    int aspectY = 9;
    bool waitForPictures = false;
    std::chrono::milliseconds waitLimit{5000};
    // Decoded pictures kept ready ahead of the deck, as time: a clip of 50 frames/s keeps twice as
    // many pictures as one of 25, so a stall of the decoder is ridden out as long at any rate. Each
    // picture is the video mode's size (8.3 MB at 1080); at least two.
    std::chrono::milliseconds readAhead{240};
};

// Pictures a source of a clip at `rate` keeps ready ahead of the deck for `readAhead`.
int PicturesAhead(std::chrono::milliseconds readAhead, FrameRate rate);

// Null (logged) when the media graph cannot decode the clip. Runs on the opener's thread, no lock held.
std::shared_ptr<IFrameSource> MakeDecodedSource(const DeckClip& clip, const DecodedSourceOptions& options);

}  // namespace vexmira

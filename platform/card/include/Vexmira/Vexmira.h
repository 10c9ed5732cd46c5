#pragma once
/*
 * Vexmira: the software video card library.
 *
 * A stand-in for a hardware playout card, with the card library's C interface: the Norvale_SYS_
 * functions (card enumeration, inputs, video modes, relays, outputs, versions, field events) and the
 * Norvale_PLAY_ functions (the program channel, its two media decks, previews, audio, mosaic areas,
 * the caption frame buffer and events).
 *
 * Conventions of every function:
 *  - The result is 0 (NV_OK) for success and one of the NV_ERR_ codes below otherwise. No function
 *    returns 4096: that value belongs to the card wrapper ("no program channel").
 *  - Out-values are written only on success.
 *  - Every function may be called from any thread at any time; calls on one program channel from
 *    several threads at once are safe. No function blocks on media input or output except
 *    Norvale_PLAY_MediaNextOpen(Ex), which probes the file on the caller's thread without holding any
 *    lock of the channel.
 *  - Callbacks and frame sinks run on the channel's own delivery thread, never while the library holds
 *    a lock; they may call back into the library, except to close their own channel.
 *  - Packed time codes are hh << 24 | mm << 16 | ss << 8 | ff: a frame position inside a clip counted
 *    at the clip's own frame rate (non-drop-frame; 29.97 counts 30 frames to the second).
 *  - Texts (paths, event names) are wide strings: wchar_t holds UTF-32 code points on Linux.
 *
 * Installed cards come from the inventory file "Vexmira.ini" beside the program (see the comments in
 * that file); without it the library reports one Vx400 with one playout channel and four capture
 * channels.
 */
#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEXMIRA_API __attribute__((visibility("default")))

/* ---- Result codes ------------------------------------------------------------------------------ */

enum NV_RESULT {
    NV_OK = 0,
    NV_ERR_INVALID_PARAM = 1,     /* null pointer, value out of range, malformed time code */
    NV_ERR_INVALID_HANDLE = 2,    /* not an open program channel (or event) of this library */
    NV_ERR_NO_SUCH_CARD = 3,      /* card index not below the card count */
    NV_ERR_NO_SUCH_CHANNEL = 4,   /* no channel of that kind and sequence number on the card */
    NV_ERR_BUSY = 5,              /* the output channel already carries an open program channel */
    NV_ERR_NO_MEDIA = 6,          /* the deck holds no clip */
    NV_ERR_OPEN_FAILED = 7,       /* the media file is missing, unreadable or has no frames */
    NV_ERR_UNSUPPORTED = 8,       /* video mode or source the card does not know */
    NV_ERR_WRONG_THREAD = 9,      /* a channel cannot be closed from its own callback */
    NV_ERR_BUFFER_TOO_SMALL = 10, /* the caller's buffer cannot hold the result */
    NV_ERR_INTERNAL = 11          /* unexpected failure inside the library (logged) */
};

/* ---- Video modes (Norvale_SYS_GetVideoMode, MEIDA_PROGRAM_INFO) ------------------------------- */

enum NV_VIDEO_MODE {
    NV_MODE_NTSC = 0,          /* 720 x 480 interlaced, 29.97 frames/s */
    NV_MODE_PAL = 1,           /* 720 x 576 interlaced, 25 frames/s */
    NV_MODE_1080I50 = 30,      /* 1920 x 1080 interlaced, 25 frames/s ("1920*1080i 50hz") */
    NV_MODE_1080I5994 = 31,    /* 1920 x 1080 interlaced, 29.97 frames/s */
    NV_MODE_1080P25 = 32,
    NV_MODE_1080P2997 = 33,
    NV_MODE_1080P50 = 34,
    NV_MODE_1080P5994 = 35,
    NV_MODE_1080P24 = 36,
    NV_MODE_1080P2398 = 37,
    NV_MODE_1080P30 = 38,
    NV_MODE_1080I60 = 39       /* 1920 x 1080 interlaced, 30 frames/s */
};

/* ---- Deck status (Norvale_PLAY_MediaGetStatus, Norvale_PLAY_MediaNextGetStatus) --------------- */

enum NV_MEDIA_STATUS {
    NV_STATUS_IDLE = 0,    /* no clip, or stopped */
    NV_STATUS_READY = 1,   /* a clip is loaded on the next deck */
    NV_STATUS_PLAYING = 2,
    NV_STATUS_PAUSED = 3,
    NV_STATUS_ENDED = 4    /* the on-air clip reached its out point */
};

/* Video overlay modes (Norvale_PLAY_SetVideoOverlayMode): what the program output carries. */
enum NV_OVERLAY_MODE {
    NV_OVERLAY_MEDIA = 18,     /* the on-air deck */
    NV_OVERLAY_CAPTURE0 = 288, /* capture input 0 */
    NV_OVERLAY_CAPTURE1 = 33   /* capture input 1 */
};

/* Card type codes of the inventory (see the card wrapper's model table). */
#define NV_CARD_TYPE_VIRTUAL 16u

/* ---- Card list (Norvale_SYS_GetCardProperty) --------------------------------------------------- */

/* One channel of a card: 72 bytes. */
typedef struct VXCHANNEL_PROPERTY {
    uint8_t nChannelSequence;   /* offset 0: the number by which the library names the channel */
    uint8_t nSimilarChannel;    /* offset 1: position among the card's channels of the same kind */
    uint8_t reserved0[2];
    int32_t nChannelType;       /* offset 4: 0 video, 1 audio */
    uint32_t nVideoMode;        /* offset 8: current video mode of a video channel */
    uint32_t nSignalStatus;     /* offset 12: input status (1 locked) */
    int32_t nChannelDirection;  /* offset 16: 0 input, 1 output */
    uint8_t reserved1[52];
} VXCHANNEL_PROPERTY;

/* One card: 668 bytes. */
typedef struct VXCARD_PROPERTY {
    uint32_t nCardType;         /* offset 0: type code (16 for a virtual card) */
    uint32_t nSubType;          /* offset 4 */
    uint32_t nChannelCount;     /* offset 8: channel records filled, at most 9 */
    uint32_t nSequence;         /* offset 12: the card's sequence number */
    uint32_t reserved0;
    VXCHANNEL_PROPERTY channels[9]; /* offset 20 */
} VXCARD_PROPERTY;

/* The card list: 4064 bytes. nCardCount is the number of installed cards, which may exceed the six
 * records the list has room for; only the first six are filled then. */
typedef struct VXTOTEL_PROPERTY {
    uint32_t nCardCount;        /* offset 0 */
    uint8_t reserved0[52];
    VXCARD_PROPERTY cards[6];   /* offset 56 */
} VXTOTEL_PROPERTY;

/* ---- Program channel records ------------------------------------------------------------------- */

/* A capture channel the program channel may show (channel index, video mode, video channel, audio
 * channel, card number). */
typedef struct CAPTURE_CHANNEL_INFO {
    uint32_t nChannelIndex;
    uint32_t nVideoMode;
    uint32_t nVideoChannel;
    uint32_t nAudioChannel;
    uint32_t nCardNumber;
} CAPTURE_CHANNEL_INFO;

/* The program-channel description passed by value to Norvale_PLAY_OpenProgramChannel: the playout
 * channel's video mode, video channel, audio channel and card, and up to two capture channels (null
 * for none; read only during the call). */
typedef struct MEIDA_PROGRAM_INFO {
    uint32_t nVideoMode;
    uint32_t nVideoChannel;
    uint32_t nAudioChannel;
    uint32_t nCardNumber;
    const CAPTURE_CHANNEL_INFO* pCapture[2];
} MEIDA_PROGRAM_INFO;

/* What the end-of-media callback receives: the media id that Norvale_PLAY_MediaNextOpenEx returned
 * for the clip that ended, then the user pointer given at registration. Valid during the call only. */
typedef struct _MEDIA_SINGAL_INFO {
    uint32_t nEndIndex;
    void* pUserData;
} _MEDIA_SINGAL_INFO;

typedef int (*MediaEndCallback)(_MEDIA_SINGAL_INFO* info);

/* What the source-event callback (Norvale_PLAY_SetSourceEventCallback) receives when a capture input's
 * status changes. Valid during the call only. */
typedef struct NV_SOURCE_SIGNAL_INFO {
    uint32_t nCardNumber;
    uint32_t nChannel;          /* video channel sequence number */
    uint32_t nStatus;           /* 1 locked, 0 no signal */
    void* pUserData;
} NV_SOURCE_SIGNAL_INFO;

typedef int (*SourceEventCallback)(NV_SOURCE_SIGNAL_INFO* info);

/* A mosaic area of the program output: 20 bytes. */
typedef struct MOSAIC_RECTANGLE {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t particle;           /* block size of the mosaic, in pixels */
} MOSAIC_RECTANGLE;

/* What a clip is (Norvale_PLAY_GetFileInformation, Norvale_PLAY_GetNextFileInformation). */
typedef struct MEDIA_FILE_INFORMATION {
    uint32_t nMediaId;
    uint32_t nWidth;            /* 0 for a clip without pictures */
    uint32_t nHeight;
    uint32_t nFrameRateNum;     /* the clip's frame rate, num / den */
    uint32_t nFrameRateDen;
    uint32_t nTotalFrames;
    uint32_t nDuration;         /* packed time code of the whole clip */
    uint32_t nInPoint;          /* packed: current trim */
    uint32_t nOutPoint;
    uint32_t nAudioChannels;
    uint32_t nAudioSampleRate;
} MEDIA_FILE_INFORMATION;

/* A picture taken from the program output (Norvale_PLAY_TakeOutputPicture): the caller gives the
 * buffer and its size; the library writes BGRA rows of the video mode's size. */
typedef struct _PICTURE_INFO {
    uint8_t* pBuffer;
    uint32_t nBufferSize;       /* in: bytes available; out on NV_ERR_BUFFER_TOO_SMALL: bytes needed */
    uint32_t nWidth;            /* out */
    uint32_t nHeight;           /* out */
    uint32_t nStride;           /* out: bytes per row */
} _PICTURE_INFO;

/* ---- Previews and capture inputs: frame sinks in place of windows ------------------------------ */

/* One BGRA picture (QImage::Format_ARGB32 in memory), top row first. The pixels are valid only during
 * the call; a sink that keeps the picture copies it. */
typedef struct NV_VIDEO_FRAME {
    const uint8_t* pData;
    uint32_t nWidth;
    uint32_t nHeight;
    uint32_t nStride;           /* bytes per row */
    int64_t nFrameNumber;       /* channel frame (tick) number */
    uint32_t nMediaId;          /* program output: the on-air clip, 0 for none */
    uint32_t nTimeCode;         /* program output: on-air position; capture: running time code */
} NV_VIDEO_FRAME;

typedef void (*NV_FRAME_SINK_PROC)(const NV_VIDEO_FRAME* frame, void* user);

/* A receiver of pictures. The caller owns it and keeps it alive until the preview is turned off;
 * once the call that turns it off has returned, the sink is never called again. */
typedef struct NV_FRAME_SINK {
    NV_FRAME_SINK_PROC pfnFrame;
    void* pUser;
} NV_FRAME_SINK;

/* Audio levels of a preview, 0 (silence) to 255 (full scale), on the channel's delivery thread. */
typedef void (*NV_LEVEL_SINK_PROC)(uint32_t left, uint32_t right, void* user);

typedef struct NV_LEVEL_SINK {
    NV_LEVEL_SINK_PROC pfnLevel;
    void* pUser;
} NV_LEVEL_SINK;

/* The preview record, passed by value. The previews fill it as the panels always did: the picture
 * target first, the level target third, 1 and 1 in the two flags, the colours, and the audio-output
 * byte. A record whose hWnd is null turns the preview off. */
typedef struct _PREVIDW_PARAM {
    NV_FRAME_SINK* hWnd;        /* picture target */
    uint32_t dwReserved;
    NV_LEVEL_SINK* hAudioWnd;   /* audio level target, may be null; called once per frame after the picture
                                 * target, with the frame's peak per channel: the program sound after
                                 * channel and volume, or the capture input's file (0 for colour bars).
                                 * Same lifetime rules as the picture target; dropped with it. */
    uint32_t bShowVideo;        /* default 1 */
    uint32_t bShowAudio;        /* default 1 */
    int32_t nOffsetX;
    int32_t nOffsetY;
    uint32_t crFrame;           /* COLORREF 0x00BBGGRR */
    uint32_t crBackground;      /* COLORREF, default 0x404040: fills the picture while no output runs */
    uint8_t bAudioCardOutput;   /* 1: the program sound also goes to the computer's sound card */
} _PREVIDW_PARAM;

/* Transport-stream output configuration of a card (Norvale_PLAY_GetTsConfig / SetTsConfig): a header
 * of six values, eight rows of eleven values, and two 128-byte text buffers owned by the caller. */
typedef struct NV_TS_CONFIG {
    int32_t header[6];
    int32_t rows[8][11];
    char* pBuffer1;             /* 128 bytes or null */
    char* pBuffer2;             /* 128 bytes or null */
} NV_TS_CONFIG;

/* ---- Cards and inputs (Norvale_SYS_) ----------------------------------------------------------- */
/* card: index in the card list; channel: a channel sequence number of that card (video functions
 * name video channels, audio functions audio channels). */

VEXMIRA_API int Norvale_SYS_GetCardProperty(VXTOTEL_PROPERTY* property);

VEXMIRA_API int Norvale_SYS_GetVideoInputContrast(uint32_t card, uint32_t* value, uint32_t channel);
VEXMIRA_API int Norvale_SYS_SetVideoInputContrast(uint32_t card, uint32_t value, uint32_t channel);
VEXMIRA_API int Norvale_SYS_GetVideoInputBrightness(uint32_t card, uint32_t* value, uint32_t channel);
VEXMIRA_API int Norvale_SYS_SetVideoInputBrightness(uint32_t card, uint32_t value, uint32_t channel);
VEXMIRA_API int Norvale_SYS_GetVideoInputSaturation(uint32_t card, uint32_t* value, uint32_t channel);
VEXMIRA_API int Norvale_SYS_SetVideoInputSaturation(uint32_t card, uint32_t value, uint32_t channel);
VEXMIRA_API int Norvale_SYS_GetVideoInputHue(uint32_t card, uint32_t* value, uint32_t channel);
VEXMIRA_API int Norvale_SYS_SetVideoInputHue(uint32_t card, uint32_t value, uint32_t channel);
/* Puts every input picture setting of the card back to 128. */
VEXMIRA_API int Norvale_SYS_RestoreDefault(uint32_t card);

VEXMIRA_API int Norvale_SYS_GetVideoMode(uint32_t* mode, uint32_t card, uint32_t channel);
/* NV_ERR_BUSY while a program channel is open on that output. */
VEXMIRA_API int Norvale_SYS_SetVideoMode(uint32_t mode, uint32_t card, uint32_t channel);

/* Source codes: video 0 CVBS, 1 YC, 16 CVBS2, 2 YUV, 4 SDI, 7/8/9 Y/U/V-CVBS, 5 ASI, 18 second
 * SDI/ASI, 32 HDMI; audio 0 RCA, 2 XLR, 1 SDI, 18 second SDI/ASI, 5 ASI, 32 HDMI. Inputs only. */
VEXMIRA_API int Norvale_SYS_GetVideoSource(uint32_t card, uint32_t* source, uint32_t channel);
VEXMIRA_API int Norvale_SYS_SetVideoSource(uint32_t card, uint32_t source, uint32_t channel);
VEXMIRA_API int Norvale_SYS_GetAudioSource(uint32_t card, uint32_t* source, uint32_t channel);
VEXMIRA_API int Norvale_SYS_SetAudioSource(uint32_t card, uint32_t source, uint32_t channel);
/* 1 when the input carries a signal (a software input always does, unless a test says otherwise). */
VEXMIRA_API int Norvale_SYS_GetVideoInputStatus(uint32_t card, uint32_t* status, uint32_t channel);

VEXMIRA_API int Norvale_SYS_GetSyncSource(uint32_t* source, uint32_t card);
VEXMIRA_API int Norvale_SYS_SetSyncSource(uint32_t source, uint32_t card);

/* Relays: (card, mode, relay number). */
VEXMIRA_API int Norvale_SYS_SetVideoRelayMode(uint32_t card, uint32_t mode, uint32_t relay);
VEXMIRA_API int Norvale_SYS_GetVideoRelayMode(uint32_t card, uint32_t* mode, uint32_t relay);
VEXMIRA_API int Norvale_SYS_SetAudioRelayMode(uint32_t card, uint32_t mode, uint32_t relay);
VEXMIRA_API int Norvale_SYS_GetAudioRelayMode(uint32_t card, uint32_t* mode, uint32_t relay);

/* Output routing: (card, value, output channel); the getters write one uint32_t. */
VEXMIRA_API int Norvale_SYS_GetVideoOutput(uint32_t card, void* value, uint32_t channel);
VEXMIRA_API int Norvale_SYS_SetVideoOutput(uint32_t card, uint32_t value, uint32_t channel);
VEXMIRA_API int Norvale_SYS_GetAudioOutput(uint32_t card, void* value, uint32_t channel);
VEXMIRA_API int Norvale_SYS_SetAudioOutput(uint32_t card, uint32_t value, uint32_t channel);

VEXMIRA_API int Norvale_SYS_GetBoardVersion(uint32_t* version, uint32_t card);
VEXMIRA_API int Norvale_SYS_GetFpgaVersion(uint32_t* version, uint32_t card);
VEXMIRA_API int Norvale_SYS_GetDriverVersion(uint32_t* version, uint32_t card);
VEXMIRA_API int Norvale_SYS_GetSdkVersion(uint32_t* version, uint32_t card);

/* A field event is set once per output frame of any program channel open on the card. The handle is
 * a platform::Event* (auto reset) owned by the library until Norvale_SYS_CloseFieldEvent. */
VEXMIRA_API int Norvale_SYS_InitialFieldEvent(const wchar_t* name, void** event, uint32_t card);
VEXMIRA_API int Norvale_SYS_CloseFieldEvent(void* event, uint32_t card);
/* Fields output since the library started, at the card's first output mode. */
VEXMIRA_API int Norvale_SYS_GetFieldNumber(uint32_t* number, uint32_t card);
/* Both in 100-ns units since the library started. */
VEXMIRA_API int Norvale_SYS_GetCardTimeStamp(int64_t* stamp, uint32_t card);
VEXMIRA_API int Norvale_SYS_GetDirectShowTimer(int64_t* time, uint32_t card);

/* ---- Program channel (Norvale_PLAY_) ----------------------------------------------------------- */
/* ch: the handle from Norvale_PLAY_OpenProgramChannel. */

VEXMIRA_API int Norvale_PLAY_OpenProgramChannel(MEIDA_PROGRAM_INFO info, void** handle);
/* Stops the channel's clock and threads; the handle is invalid afterwards. */
VEXMIRA_API int Norvale_PLAY_CloseProgramChannel(void* handle);

/* Transport-stream settings of a card (record kept per card). */
VEXMIRA_API int Norvale_PLAY_GetTsConfig(NV_TS_CONFIG* config, uint32_t card);
VEXMIRA_API int Norvale_PLAY_SetTsConfig(const NV_TS_CONFIG* config, uint32_t card);

/* An event set each time the on-air clip reaches its out point. The handle is a platform::Event*
 * (auto reset) owned by the channel until it closes. */
VEXMIRA_API int Norvale_PLAY_InitialEndOfFilePlaybackEvent(const wchar_t* name, void** event, void* ch);
/* The end-of-media callback (null to remove): called once per clip, on the channel's delivery thread,
 * when the on-air clip reaches its out point. */
VEXMIRA_API int Norvale_PLAY_MediaSetEndOfSignalFun(void* ch, MediaEndCallback callback, void* user);
/* callback is a SourceEventCallback, or null. */
VEXMIRA_API int Norvale_PLAY_SetSourceEventCallback(void* ch, void* callback, void* user);
/* What the output shows once a clip has ended: a = 1 black, a = 0 the clip's last frame; b unused. */
VEXMIRA_API int Norvale_PLAY_SetDefaultScreenOnMediaEnd(void* ch, int32_t a, int32_t b);

/* Next deck. Opening replaces whatever the next deck holds; the clip waits there until
 * Norvale_PLAY_MediaSwitch. Each open gets a media id never given before (1 .. 0x7FFFFFFE). */
VEXMIRA_API int Norvale_PLAY_MediaNextOpen(const wchar_t* path, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaNextOpenEx(const wchar_t* path, void* ch, uint32_t* mediaId);
/* Trims the next deck to [start, end): it starts at start and ends when its position reaches end.
 * end 0 means the clip's end; an end past the clip is cut to it; start after end is refused. */
VEXMIRA_API int Norvale_PLAY_MediaNextSeek(uint32_t start, uint32_t end, void* ch);
/* In and out point of the next deck. */
VEXMIRA_API int Norvale_PLAY_MediaNextPeek(uint32_t* start, uint32_t* end, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaNextSetRate(double rate, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaNextGetStatus(uint32_t* status, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaNextSetContrast(uint32_t value, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaNextSetBrightness(uint32_t value, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaNextSetHue(uint32_t value, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaNextSetSaturation(uint32_t value, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaNextGetContrast(uint32_t* value, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaNextGetBrightness(uint32_t* value, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaNextGetHue(uint32_t* value, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaNextGetSaturation(uint32_t* value, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaNextSetDvdAudioIndex(uint32_t index, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaNextSetDvdSubPictureIndex(uint32_t index, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaNextSetDemultiplexerNumber(uint32_t number, void* ch);
VEXMIRA_API int Norvale_PLAY_GetNextFileInformation(MEDIA_FILE_INFORMATION* info, void* ch);

/* On-air deck. Switch: the next deck becomes the on-air deck at once (status, time code and end event
 * follow the new clip from the return on) and its first frame goes out at the next frame boundary;
 * the old clip is dropped and the next deck is empty. With first-frame pause armed the new clip holds
 * that frame (status paused) until Norvale_PLAY_MediaPlay; the switch consumes the arming. */
VEXMIRA_API int Norvale_PLAY_MediaSwitch(void* ch);
/* A switch armed for a frame to come: the next deck goes on air on the first output frame whose
 * time is at or after now + delayMs (frame n's time is the moment the clock puts it out), exactly as
 * Norvale_PLAY_MediaSwitch would have switched just before that frame; *tick (may be null) receives
 * that frame's tick number. A caller that knows when an item must start arms its switch ahead and
 * does not depend on being scheduled at that moment. One switch is armed at a time: arming again
 * replaces it. Opening the next deck, Norvale_PLAY_MediaStop, Norvale_PLAY_MediaSwitch (which
 * switches at once) and Norvale_PLAY_MediaCancelSwitch drop it. NV_ERR_NO_MEDIA when the next deck is
 * empty. */
VEXMIRA_API int Norvale_PLAY_MediaSwitchAt(uint32_t delayMs, int64_t* tick, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaCancelSwitch(void* ch);
typedef struct NV_SWITCH_STATE {
    int32_t bArmed;        /* a switch waits for tick nTick */
    int32_t bDone;         /* the armed switch took place on tick nTick; nothing opened or switched since.
                            * A Norvale_PLAY_MediaSwitch now completes it: 0, nothing more happens. */
    int64_t nTick;
    uint32_t nMediaId;     /* the clip switched (or to switch) to air */
    /* Of the last switch made, armed or not: the last frame the clip it replaced put out and that
     * clip (0 when none was on air), so a caller can resume that clip on the frame after it. */
    uint32_t nOutTimeCode;
    uint32_t nOutMediaId;
} NV_SWITCH_STATE;
VEXMIRA_API int Norvale_PLAY_MediaGetSwitchState(NV_SWITCH_STATE* state, void* ch);
/* Resumes a paused clip; a playing or ended clip is left as it is. NV_ERR_NO_MEDIA on an empty deck. */
VEXMIRA_API int Norvale_PLAY_MediaPlay(void* ch);
/* Pause and stop succeed on an empty deck. Stop drops the on-air clip. */
VEXMIRA_API int Norvale_PLAY_MediaPause(void* ch);
VEXMIRA_API int Norvale_PLAY_MediaStop(void* ch);
/* Moves the on-air clip to start and sets its out point to end (as MediaNextSeek); a playing clip
 * goes on playing, a paused one stays paused, an ended one pauses at the new position. */
VEXMIRA_API int Norvale_PLAY_MediaSeek(uint32_t start, uint32_t end, void* ch);
/* Position and out point of the on-air clip. */
VEXMIRA_API int Norvale_PLAY_MediaPeek(uint32_t* position, uint32_t* end, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaEnableFirstFramePause(void* ch);
VEXMIRA_API int Norvale_PLAY_MediaDisableFirstFramePause(void* ch);
VEXMIRA_API int Norvale_PLAY_MediaGetStatus(uint32_t* status, void* ch);
/* The on-air clip's position (its out point once ended); NV_ERR_NO_MEDIA on an empty deck. */
VEXMIRA_API int Norvale_PLAY_MediaGetTimeCode(uint32_t* timeCode, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaSetRate(double rate, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaGetContrast(uint32_t* value, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaGetBrightness(uint32_t* value, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaGetHue(uint32_t* value, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaGetSaturation(uint32_t* value, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaSetDvdAudioIndex(uint32_t index, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaSetDvdSubPictureIndex(uint32_t index, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaSetDVDSubEnable(int enable, void* ch);
VEXMIRA_API int Norvale_PLAY_GetFileInformation(MEDIA_FILE_INFORMATION* info, void* ch);

/* Output picture. Playback n = 1 is the video output; without it the output is black. */
VEXMIRA_API int Norvale_PLAY_EnableVideoPlayback(uint32_t n, void* ch);
VEXMIRA_API int Norvale_PLAY_DisableVideoPlayback(uint32_t n, void* ch);
/* Output picture settings 0 .. 255 (128 neutral); larger values are refused. */
VEXMIRA_API int Norvale_PLAY_MediaSetContrast(uint32_t value, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaSetBrightness(uint32_t value, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaSetSaturation(uint32_t value, void* ch);
VEXMIRA_API int Norvale_PLAY_MediaSetHue(uint32_t value, void* ch);
/* Width x height 32-bit BGRA pixels of the channel's video mode, copied; shown while no clip is on
 * air. Null removes it. */
VEXMIRA_API int Norvale_PLAY_SetBackgroundPicture(uint32_t* picture, void* ch);
VEXMIRA_API int Norvale_PLAY_SetDveDestWindow(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, void* ch);
VEXMIRA_API int Norvale_PLAY_SetDveSourceWindow(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, void* ch);
/* count areas (0 .. 100) replace the previous ones; (null, 0, ..) clears them. */
VEXMIRA_API int Norvale_PLAY_SetMosaicRectangles(MOSAIC_RECTANGLE* rects, uint32_t count, uint32_t b, void* ch,
                                                 int32_t c);
VEXMIRA_API int Norvale_PLAY_SetVideoOverlayMode(uint32_t mode, void* ch);
VEXMIRA_API int Norvale_PLAY_TakeOutputPicture(_PICTURE_INFO* info, void* ch);
VEXMIRA_API int Norvale_PLAY_EnableWindowRatioAutoAdjust(uint32_t window, void* ch);
VEXMIRA_API int Norvale_PLAY_DisableWindowRatioAutoAdjust(uint32_t window, void* ch);

/* Previews. The first argument names the program channel: an open channel's handle, or anything else
 * (a window) for the channel opened last. The picture target is param.hWnd. */
VEXMIRA_API int Norvale_PLAY_SetPlaybackPreview(void* window, _PREVIDW_PARAM param);
/* channel: capture input 0 .. 3 of the program channel's card (the video inputs in similar-channel
 * order); the sink receives a generated picture while the input has a signal. */
VEXMIRA_API int Norvale_PLAY_SetCapturePreview(void* window, uint32_t channel, _PREVIDW_PARAM param);
/* A second, independent program output preview. */
VEXMIRA_API int Norvale_PLAY_SetPlaybackPreview_Copy(void* ch, _PREVIDW_PARAM param);

/* Audio of the program output. Volumes 0 .. 255 (larger values refused). Audio channel: 1 left, 2 right,
 * 3 both; any other value is kept and plays both. */
VEXMIRA_API int Norvale_PLAY_SetAudioVolumn(uint32_t value, void* ch);
VEXMIRA_API int Norvale_PLAY_SetBaseAudioVolumn(uint32_t value, void* ch);
VEXMIRA_API int Norvale_PLAY_SetAudioChannel(uint32_t value, void* ch);
VEXMIRA_API int Norvale_PLAY_SetAudioPlayBackMode(uint32_t value, void* ch);
/* The volume and the base volume. */
VEXMIRA_API int Norvale_PLAY_GetAudioVolumn(uint32_t* volume, uint32_t* baseVolume, void* ch);
VEXMIRA_API int Norvale_PLAY_EnableAudioVolumnAutoAdjust(void* ch, int32_t level);
VEXMIRA_API int Norvale_PLAY_DisableAudioVolumnAutoAdjust(void* ch);
/* Capture input a (0 .. 3): its level b and its second value c. */
VEXMIRA_API int Norvale_PLAY_SetCaptureAudioVolumn(void* ch, uint32_t a, uint32_t b, uint32_t c);
VEXMIRA_API int Norvale_PLAY_GetCaptureAudioVolumn(void* ch, uint32_t a, uint32_t* b, uint32_t* c);

/* Caption key/fill buffer: 1920 x 1080 BGRA (8,294,400 bytes), the address stays valid while the
 * channel is open. The writer fills the first width x height x 4 bytes of the video mode, rows packed,
 * then calls UpdateOneCgFrame with that address: the frame is copied and goes out from the next frame
 * boundary until the next update. */
VEXMIRA_API int Norvale_PLAY_CgGetBufferAddress(void** buffer, void* ch);
VEXMIRA_API int Norvale_PLAY_UpdateOneCgFrame(void* buffer, void* ch);
/* The same update straight from the caller's own memory, without the caption buffer in between: the
 * first `bytes` bytes at `pixels` (rows packed as above) are read during the call only, never past
 * `bytes`, and go out from the next frame boundary until the next update. Bytes beyond the video
 * mode's frame are not read; a shorter frame keeps the rest of the frame on air. The caller must not
 * write those bytes during the call. NV_ERR_INVALID_PARAM for null pixels with bytes > 0. */
VEXMIRA_API int Norvale_PLAY_UpdateOneCgFrameFrom(const void* pixels, uint32_t bytes, void* ch);

/* ---- Program output observer (this library's own, not a card call) ---------------------------------- */

/* *configured = 1 when the card of program channel ch has ProgramOutput=window in the card description,
 * 0 otherwise: the library shows no window itself, the host may show the output through an observer. */
VEXMIRA_API int Vexmira_IsProgramWindowConfigured(void* ch, int32_t* configured);

/* Observes the program output: `observer` is called with every composed output frame (BGRA, the video
 * mode's size, the same picture a recording gets) on the channel's delivery thread, never on its frame
 * clock. The pixels are valid during the call only: the observer copies what it keeps and returns at
 * once, without waiting for anything and without calling back into the library. The clock never
 * waits for it: while a frame is still being delivered, the next one is skipped.
 * One observer per channel; a new one replaces the last, a null one turns it off. Once the call that
 * replaces or removes an observer has returned (off the delivery thread), that observer is never
 * called again, so its user data may be freed; it must be removed before the channel closes. Not
 * recorded among the card calls. */
VEXMIRA_API int Vexmira_SetProgramObserver(void* ch, NV_FRAME_SINK_PROC observer, void* user);

#ifdef __cplusplus
} /* extern "C" */
#endif

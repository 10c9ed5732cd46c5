#pragma once
/*
 * Test hooks of the software video card: drive the frame clock, make calls fail, freeze a clip, and
 * read back what the card was told. Not part of the card library's interface proper; the playout
 * code never calls them, the tests of every layer above the card do.
 *
 * Same conventions as Vexmira.h: 0 success, NV_ERR_ codes otherwise, any thread.
 */
#include "Vexmira/Vexmira.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Frame clock -------------------------------------------------------------------------------- */

enum NV_CLOCK_MODE {
    NV_CLOCK_REALTIME = 1, /* ticks at the video mode's rate in real time (the default) */
    NV_CLOCK_STEPPED = 2   /* ticks only when VexmiraTest_AdvanceFrames says so */
};

/* The clock of program channels opened from now on. */
VEXMIRA_API int VexmiraTest_SetClockMode(int mode);

/* Whether program channels opened from now on decode their clips' pictures (1, the default) or show
 * a slate per clip (0). Positions, trims, switches and ends are the same either way; a test that
 * only follows those over many clips spares a decoder thread per clip and a scaled picture per
 * frame. NV_ERR_INVALID_PARAM for other values. */
VEXMIRA_API int VexmiraTest_SetClipDecoding(int on);

/* Stepped channels only: runs `frames` ticks one after the other and returns when each tick's work
 * (deck positions, end-of-media callbacks, events, preview frames) is complete. Must not be called
 * from the channel's own callbacks (NV_ERR_WRONG_THREAD). */
VEXMIRA_API int VexmiraTest_AdvanceFrames(void* ch, uint32_t frames);

/* Stepped channels: the time of the test's own clock now, in nanoseconds. Each tick run afterwards
 * goes out at the time last set, and Norvale_PLAY_MediaSwitchAt counts its delay from it. Without it
 * a stepped channel takes its next tick as due at once (a test that works between two ticks with its
 * clock showing the next one's time). */
VEXMIRA_API int VexmiraTest_SetSteppedTime(void* ch, int64_t nowNs);

typedef struct NV_CLOCK_STATS {
    int64_t nTicks;          /* ticks run since the channel opened */
    int64_t nLateFrames;     /* ticks that ran a whole frame period or more after their deadline */
    int64_t nMaxLatenessNs;  /* worst wake-up lateness seen */
    int64_t nDroppedPreviewFrames; /* output frames the delivery thread never took (it fell a queue behind);
                                    * each is logged at once with its tick */
    int64_t nLostEncoderFrames;    /* output frames the program output's encoder could not take */
    uint32_t nRateNum;       /* the channel's frame rate */
    uint32_t nRateDen;
    int64_t nLatePictures;   /* output frames whose clip picture was not decoded in time: the picture
                              * on air stayed in its place (counted as each frame is drawn; see
                              * NV_OUTPUT_ENTRY.nPicture) */
    int64_t nStartNs;        /* real-time clocks: the time (steady clock, CLOCK_MONOTONIC, in ns) the ticks
                              * count from: tick n is due nStartNs + n frame periods; 0 until the clock's
                              * thread has started, and on a stepped clock. A measurement beside the
                              * clock can wait for the same deadlines. */
} NV_CLOCK_STATS;

VEXMIRA_API int VexmiraTest_GetClockStats(void* ch, NV_CLOCK_STATS* stats);
/* The wake-up lateness of the most recent ticks (at most 65536), oldest first, in nanoseconds: the last
 * of them is that of tick nTicks (NV_CLOCK_STATS) read with no tick between. */
VEXMIRA_API int VexmiraTest_GetTickLateness(void* ch, int64_t* samples, uint32_t capacity, uint32_t* count);

/* Which picture of the on-air clip a tick's output frame carried (NV_OUTPUT_ENTRY.nPicture). The
 * clock writes an entry as the tick runs; the picture is drawn after it, on the delivery thread. */
enum NV_OUTPUT_PICTURE {
    NV_PICTURE_NONE = 0,     /* no picture of the clip went out: none on air, an input or the background
                              * on air, black at the end, nothing takes the program output (no preview,
                              * sink, observer or encoder), the frame was lost, or it is not drawn yet */
    NV_PICTURE_OWN = 1,      /* the picture of nFrame itself (nPictureFrame == nFrame) */
    NV_PICTURE_LATE = 2,     /* the picture of nFrame was not decoded in time: the picture of
                              * nPictureFrame, the one on air, stayed (an earlier frame repeated) */
    NV_PICTURE_OTHER = 3     /* another picture of the clip, not for lateness: nothing decoded near the
                              * frame yet after a jump, the clip ended before its header said */
};

/* What went out at each of the most recent ticks (at most 4096), oldest first. */
typedef struct NV_OUTPUT_ENTRY {
    int64_t nTick;
    uint32_t nMediaId;       /* on-air clip, 0 for none */
    uint32_t nFrame;         /* frame of that clip put out: the deck's position (clip frames from its start) */
    uint32_t nStatus;        /* NV_MEDIA_STATUS of the on-air deck after the tick */
    uint32_t nOverlayMode;   /* the output's source (NV_OVERLAY_MODE) */
    uint32_t nPicture;       /* NV_OUTPUT_PICTURE: the picture that went out */
    uint32_t nPictureFrame;  /* the clip frame whose picture went out; 0 with NV_PICTURE_NONE */
} NV_OUTPUT_ENTRY;

VEXMIRA_API int VexmiraTest_GetOutputLog(void* ch, NV_OUTPUT_ENTRY* entries, uint32_t capacity, uint32_t* count);

/* The program output itself, frame by frame: the composed picture at the video mode's size and the
 * sound of the same frame (48 kHz stereo, 16-bit interleaved), on the delivery thread once per tick
 * (with a stepped clock every tick; in real time a sink that cannot keep up misses frames, counted
 * as dropped preview frames). */
typedef struct NV_SOUND_FRAME {
    const int16_t* pSamples;  /* nFrames x nChannels values, valid during the call only */
    uint32_t nFrames;
    uint32_t nChannels;       /* 2 */
    uint32_t nSampleRate;     /* 48000 */
    int64_t nFrameNumber;     /* channel frame (tick) number */
    int64_t nFirstSample;     /* samples sent before this block since the channel opened */
} NV_SOUND_FRAME;

typedef void (*NV_SOUND_SINK_PROC)(const NV_SOUND_FRAME* frame, void* user);

typedef struct NV_SOUND_SINK {
    NV_SOUND_SINK_PROC pfnSound;
    void* pUser;
} NV_SOUND_SINK;

/* Either sink may be null; (null, null) turns them off. Same lifetime rules as the previews. */
VEXMIRA_API int VexmiraTest_SetProgramSink(void* ch, NV_FRAME_SINK* video, NV_SOUND_SINK* sound);

/* ---- Failures and forced states ------------------------------------------------------------------ */

/* The next Norvale_PLAY_MediaNextOpen(Ex) returns `code` (nonzero) and opens nothing. 0 disarms. */
VEXMIRA_API int VexmiraTest_FailNextOpen(void* ch, int code);
/* The next Norvale_PLAY_MediaSwitch returns `code` (nonzero) and switches nothing. 0 disarms. */
VEXMIRA_API int VexmiraTest_FailNextSwitch(void* ch, int code);
/* While frozen, the on-air clip keeps its position (a stuck clip): status stays as it is, no end. */
VEXMIRA_API int VexmiraTest_FreezePosition(void* ch, int freeze);
/* Norvale_PLAY_MediaGetStatus reports `status` whatever the deck does; -1 releases it. */
VEXMIRA_API int VexmiraTest_ForceStatus(void* ch, int32_t status);
/* Norvale_PLAY_MediaGetStatus returns `code` (nonzero) until called again with 0. */
VEXMIRA_API int VexmiraTest_FailStatus(void* ch, int code);
/* Sets a capture input's status (1 signal, 0 none); channels with a source-event callback hear of it. */
VEXMIRA_API int VexmiraTest_SetInputStatus(uint32_t card, uint32_t channel, uint32_t status);

/* ---- Read-back ---------------------------------------------------------------------------------------- */

/* One call into the library. Integer arguments are listed in call order without the channel handle;
 * pointer arguments appear as 1 (given) or 0 (null); a text argument is in szText (UTF-8, cut). */
typedef struct NV_RECORDED_CALL {
    uint64_t nSequence;
    const char* pszFunction;  /* static text, e.g. "Norvale_PLAY_MediaSwitch" */
    void* hChannel;           /* the program channel named by the call, or null */
    int64_t nArgs[6];
    uint32_t nArgCount;
    int32_t nResult;
    char szText[128];
} NV_RECORDED_CALL;

/* The most recent calls (at most 4096), oldest first. */
VEXMIRA_API int VexmiraTest_GetRecordedCalls(NV_RECORDED_CALL* calls, uint32_t capacity, uint32_t* count);
VEXMIRA_API int VexmiraTest_ClearRecordedCalls(void);

typedef struct NV_CAPTION_STATE {
    uint32_t nWidth;          /* the latched frame's size (the video mode's) */
    uint32_t nHeight;
    uint64_t nLatchedFrames;  /* UpdateOneCgFrame calls that latched a frame */
} NV_CAPTION_STATE;

/* The caption frame now going out; pixels may be null to ask only for the state. */
VEXMIRA_API int VexmiraTest_GetCaptionFrame(void* ch, uint8_t* pixels, uint32_t size, NV_CAPTION_STATE* state);

typedef struct NV_MOSAIC_STATE {
    uint32_t nCount;          /* areas now set */
    uint32_t nB;              /* the last call's third and fifth arguments */
    int32_t nC;
    uint64_t nCalls;          /* SetMosaicRectangles calls that succeeded */
} NV_MOSAIC_STATE;

VEXMIRA_API int VexmiraTest_GetMosaic(void* ch, MOSAIC_RECTANGLE* rects, uint32_t capacity, NV_MOSAIC_STATE* state);

typedef struct NV_AUDIO_STATE {
    uint32_t nVolume;
    uint32_t nBaseVolume;
    uint32_t nAudioChannel;
    uint32_t nPlaybackMode;
    int32_t bAutoAdjust;
    int32_t nAutoLevel;
    uint32_t nCaptureLevel[4];
    uint32_t nCaptureValue[4];
} NV_AUDIO_STATE;

VEXMIRA_API int VexmiraTest_GetAudioState(void* ch, NV_AUDIO_STATE* state);

/* ---- Library state ------------------------------------------------------------------------------------ */

/* Reads another inventory file (null: the built-in default). Refused with NV_ERR_BUSY while a program
 * channel is open; NV_ERR_INVALID_PARAM for a file that cannot be used (the inventory is unchanged). */
VEXMIRA_API int VexmiraTest_LoadInventory(const char* path);
/* Closes every program channel, restores the built-in inventory and every default, clears the hooks,
 * the recorded calls and the clock mode. */
VEXMIRA_API int VexmiraTest_Reset(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

/*
 * Reelbox: packages H.264/H.265 video with G.711 A-law, G.711 u-law or AMR audio into
 * MP4 files with a frame-index file beside each one, and reads both back frame by frame.
 *
 * Plain C interface (C99 and C++), C calling convention, undecorated names. Three handle
 * families, each owned by the caller from open to close:
 *   packager      RB_OpenPackage / RB_PackageOneFrame / RB_ClosePackage
 *                 (and the query RB_PackageIsFull; RB_RepairFile after a crash)
 *   MP4 reader    RB_OpenUnpkg / RB_UnpkgOneFrame / RB_UnpkgKeyFrame /
 *                 RB_PkgGetAudioSampleId / RB_CloseUnpkg   (and the probe RB_CheckFile)
 *   index reader  RB_OpenFile / RB_ReadFile / RB_ReadKeyFrame /
 *                 RB_KixGetAudioSampleId / RB_CloseFile
 * The library keeps no global state; distinct handles may be used from distinct threads.
 *
 * On 32-bit targets the records have fixed sizes (checked below): RB_PackFrame 24,
 * RB_FrameRequest 28, RB_MediaInfo 48, RB_IndexInfo 48 bytes.
 */
#ifndef REELBOX_H
#define REELBOX_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  define RB_CALL __cdecl
#  if defined(REELBOX_BUILDING)
#    define RB_API __declspec(dllexport)
#  elif defined(REELBOX_STATIC)
#    define RB_API
#  else
#    define RB_API __declspec(dllimport)
#  endif
#else
#  define RB_CALL
#  if defined(REELBOX_BUILDING) && defined(__GNUC__)
#    define RB_API __attribute__((visibility("default")))
#  else
#    define RB_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handles. */
typedef struct RB_Package RB_Package;
typedef struct RB_Unpacker RB_Unpacker;
typedef struct RB_IndexReader RB_IndexReader;

/* Codec selection for RB_OpenPackage: bits 8-15 the video codec, bits 0-7 the audio codec. */
typedef int RB_CodecType;
enum {
    RB_VIDEO_H264_DEFAULT = 0x000, /* also H.264 */
    RB_VIDEO_H264 = 0x100,
    RB_VIDEO_H265 = 0x200,
    RB_VIDEO_MASK = 0xFF00,

    RB_AUDIO_AMR = 0,
    RB_AUDIO_ALAW = 1,
    RB_AUDIO_ULAW = 2,
    RB_AUDIO_MASK = 0x00FF
};

/* Stream types of RB_PackFrame and RB_FrameRequest. */
enum {
    RB_STREAM_VIDEO = 1,
    RB_STREAM_AUDIO = 2
};

/* Results of RB_UnpkgOneFrame (besides 1 = frame returned, 0 = not read). */
enum {
    RB_FRAME_OK = 1,
    RB_FRAME_NOT_READ = 0,
    RB_ERR_ARGUMENT = -9,     /* null handle, null request or frame number 0 */
    RB_ERR_NAL_LENGTH = -12,  /* a length field inside the video sample is invalid */
    RB_ERR_FRAME_RANGE = -13  /* frame number above the stream's frame count */
};

/* Results of RB_RepairFile. */
enum {
    RB_REPAIR_DONE = 1,       /* the repaired file was written */
    RB_REPAIR_NOT_NEEDED = 2, /* the MP4 file has its movie box: left alone, nothing written */
    RB_REPAIR_NO_FRAMES = 0,  /* the index lists no video frame whose bytes are in the file */
    RB_REPAIR_BAD_MEDIA = -1, /* the MP4 file cannot be read or holds no media-data box */
    RB_REPAIR_BAD_INDEX = -2, /* the index cannot be read, is damaged or is another file's */
    RB_REPAIR_WRITE = -3      /* the repaired file cannot be written (or memory is short) */
    /* and RB_ERR_ARGUMENT for a null path */
};

/* Results of the navigation functions (besides a frame number). */
enum {
    RB_NAV_NOT_FOUND = -1,
    RB_NAV_INVALID = -2
};

#if defined(__GNUC__) || defined(_MSC_VER)
#pragma pack(push, 4)
#endif

/* Input of RB_OpenPackage. */
typedef struct RB_VideoParams {
    int width;
    int height;
    float frameRate;          /* frames per second, positive */
    int spsLength;            /* 0 if none */
    int ppsLength;            /* 0 if none: the package takes the stream's PPS */
    const unsigned char *sps; /* one SPS NAL unit without start code */
    const unsigned char *pps; /* one PPS NAL unit without start code */
    /* H.265 has no VPS here: the package takes the one the stream carries. */
} RB_VideoParams;

/* Input of RB_PackageOneFrame. A video frame (one access unit, frames in decode order;
 * an interlaced frame coded as two fields passes both fields in one call) begins with
 * 00 00 00 01; its buffer must be writable (the four bytes in front of each NAL unit are
 * rewritten while it is written and restored afterwards). Parameter sets that differ from
 * the first ones (a camera changing resolution or bitrate) stay with the pictures that
 * need them; parameter sets sent as a frame of their own go with the next picture. */
typedef struct RB_PackFrame {
    int streamType;       /* RB_STREAM_VIDEO or RB_STREAM_AUDIO */
    unsigned char *data;
    int size;
    int reserved;
    int64_t timestamp;    /* capture (presentation) time in ms; 0 = unknown, derived */
} RB_PackFrame;

/* In/out record of RB_UnpkgOneFrame and RB_ReadFile. */
typedef struct RB_FrameRequest {
    int streamType;       /* in */
    int frameNumber;      /* in, 1-based within the stream */
    unsigned char *data;  /* out, owned by the handle; valid until the next call on it */
    int size;             /* out */
    int64_t timestamp;    /* out, ms */
    int keyFrame;         /* out, low byte meaningful */
} RB_FrameRequest;

/* Filled by RB_OpenUnpkg. */
typedef struct RB_MediaInfo {
    char videoType[8];    /* "avc1", "avc3" (parameter sets also in the samples), "hev1" or "hvc1" */
    int width;
    int height;
    int videoFrames;
    int reserved1;
    double frameRate;
    char audioType[8];    /* "samr", "alaw", "ulaw" or empty */
    int audioFrames;
    int reserved2;
} RB_MediaInfo;

/* Filled by RB_OpenFile. */
typedef struct RB_IndexInfo {
    int hasVideo;
    int hasAudio;
    char videoCodec[4];   /* "avc1" or "hev1", not NUL-terminated */
    int reserved1;
    int width;
    int height;
    double frameRate;
    int videoFrames;      /* newest video frame already in the media file */
    char audioCodec[4];   /* "samr", "alaw", "ulaw" or zero */
    int reserved2;
    int audioFrames;      /* newest audio frame already in the media file */
} RB_IndexInfo;

#if defined(__GNUC__) || defined(_MSC_VER)
#pragma pack(pop)
#endif

/* Packager. */
RB_API RB_Package *RB_CALL RB_OpenPackage(const RB_VideoParams *video, int hasVideo, int hasAudio,
                                          const char *mp4Path, const char *indexPath,
                                          RB_CodecType codecs);
RB_API int RB_CALL RB_PackageOneFrame(RB_Package *package, RB_PackFrame *frame);
RB_API void RB_CALL RB_ClosePackage(RB_Package *package);
/* Whether the frame of the last RB_PackageOneFrame call was refused because the MP4 file is
 * full: its media data would pass the 4 GiB that 32-bit sizes and offsets reach. 1 = full:
 * the package stays valid, nothing in it is lost, and a recorder closes it and goes on in a
 * new file (which takes the frame). 0 after a frame that was stored or refused for any other
 * reason (a bad frame: drop it and go on), and for a null handle. RB_PackageOneFrame's own
 * result stays 1 or 0 as before. */
RB_API int RB_CALL RB_PackageIsFull(const RB_Package *package);
/* Rebuilds the MP4 file of a package that was never closed (the recorder was killed or lost
 * power): such a file has no movie box and no player opens it. From mp4Path's media data and
 * the index written beside it, every frame whose record is in the index and whose bytes lie
 * wholly in the file is packed again, in its order, into a new file at outPath with the boxes
 * RB_ClosePackage would have written. The index lists a frame only once its bytes are on
 * disk; lost are the frames of each stream's block of 25 records still filling, and those of
 * a block just completed whose bytes had not reached the next 4 KiB of the file. outPath is
 * written under outPath + ".part" and renamed when complete; it may name mp4Path itself.
 * frames (may be null) receives the video and audio frames written. Returns one of
 * RB_REPAIR_* or RB_ERR_ARGUMENT; nothing is written unless the result is RB_REPAIR_DONE. */
RB_API int RB_CALL RB_RepairFile(const char *mp4Path, const char *indexPath, const char *outPath,
                                 int frames[2]);

/* MP4 reader. */
RB_API RB_Unpacker *RB_CALL RB_OpenUnpkg(const char *mp4Path, RB_MediaInfo *info, int unused);
RB_API int RB_CALL RB_UnpkgOneFrame(RB_Unpacker *unpacker, RB_FrameRequest *request);
RB_API int RB_CALL RB_UnpkgKeyFrame(RB_Unpacker *unpacker, unsigned frameNumber, int forward);
RB_API int RB_CALL RB_PkgGetAudioSampleId(RB_Unpacker *unpacker, int videoFrameNumber,
                                          int64_t *videoTime, int64_t *audioTime);
RB_API void RB_CALL RB_CloseUnpkg(RB_Unpacker *unpacker);
RB_API int RB_CALL RB_CheckFile(const char *mp4Path, int result[2]);

/* Index reader. */
RB_API RB_IndexReader *RB_CALL RB_OpenFile(const char *mediaPath, void *unused,
                                           const char *indexPath, RB_IndexInfo *info);
RB_API int RB_CALL RB_ReadFile(RB_IndexReader *reader, RB_FrameRequest *request);
RB_API int RB_CALL RB_ReadKeyFrame(RB_IndexReader *reader, int frameNumber, int forward);
RB_API int RB_CALL RB_KixGetAudioSampleId(RB_IndexReader *reader, int videoFrameNumber,
                                          int64_t *videoTime, int64_t *audioTime);
RB_API void RB_CALL RB_CloseFile(RB_IndexReader *reader);

/* Layout checks: the records are part of the binary interface. */
#if defined(__cplusplus)
#  define RB_STATIC_ASSERT(cond, name) static_assert(cond, #name)
#else
#  define RB_STATIC_ASSERT(cond, name) typedef char rb_static_assert_##name[(cond) ? 1 : -1]
#endif

RB_STATIC_ASSERT(sizeof(int) == 4, int_is_32_bit);
RB_STATIC_ASSERT(sizeof(float) == 4 && sizeof(double) == 8, float_sizes);
RB_STATIC_ASSERT(sizeof(RB_MediaInfo) == 48, mediainfo_size);
RB_STATIC_ASSERT(offsetof(RB_MediaInfo, width) == 8, mediainfo_width);
RB_STATIC_ASSERT(offsetof(RB_MediaInfo, videoFrames) == 16, mediainfo_frames);
RB_STATIC_ASSERT(offsetof(RB_MediaInfo, frameRate) == 24, mediainfo_rate);
RB_STATIC_ASSERT(offsetof(RB_MediaInfo, audioType) == 32, mediainfo_audio);
RB_STATIC_ASSERT(offsetof(RB_MediaInfo, audioFrames) == 40, mediainfo_audio_frames);
RB_STATIC_ASSERT(sizeof(RB_IndexInfo) == 48, indexinfo_size);
RB_STATIC_ASSERT(offsetof(RB_IndexInfo, videoCodec) == 8, indexinfo_video_codec);
RB_STATIC_ASSERT(offsetof(RB_IndexInfo, width) == 16, indexinfo_width);
RB_STATIC_ASSERT(offsetof(RB_IndexInfo, frameRate) == 24, indexinfo_rate);
RB_STATIC_ASSERT(offsetof(RB_IndexInfo, videoFrames) == 32, indexinfo_video_frames);
RB_STATIC_ASSERT(offsetof(RB_IndexInfo, audioCodec) == 36, indexinfo_audio_codec);
RB_STATIC_ASSERT(offsetof(RB_IndexInfo, audioFrames) == 44, indexinfo_audio_frames);
#if defined(_WIN32) && !defined(_WIN64) || defined(__i386__)
/* The 32-bit layouts the interface fixes. */
RB_STATIC_ASSERT(sizeof(RB_PackFrame) == 24, packframe_size);
RB_STATIC_ASSERT(offsetof(RB_PackFrame, data) == 4, packframe_data);
RB_STATIC_ASSERT(offsetof(RB_PackFrame, size) == 8, packframe_len);
RB_STATIC_ASSERT(offsetof(RB_PackFrame, timestamp) == 16, packframe_ts32);
RB_STATIC_ASSERT(sizeof(RB_FrameRequest) == 28, framerequest_size);
RB_STATIC_ASSERT(offsetof(RB_FrameRequest, data) == 8, framerequest_data);
RB_STATIC_ASSERT(offsetof(RB_FrameRequest, size) == 12, framerequest_len);
RB_STATIC_ASSERT(offsetof(RB_FrameRequest, timestamp) == 16, framerequest_ts);
RB_STATIC_ASSERT(offsetof(RB_FrameRequest, keyFrame) == 24, framerequest_key);
RB_STATIC_ASSERT(sizeof(RB_VideoParams) == 28, videoparams_size);
#endif

#undef RB_STATIC_ASSERT

#ifdef __cplusplus
}
#endif

#endif /* REELBOX_H */

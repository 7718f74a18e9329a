/* The records that a host and the library exchange while a session runs. All are little-endian. Reserved fields are
 * never read by the library, and are zero in the records that it sends. */
#ifndef TRELVIDEO_RECORDS_H
#define TRELVIDEO_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Any function of the host. It is cast to its real type before it is called. */
typedef void (*trelFunction)(void);

/* ---- Pixel formats -------------------------------------------------------------------------------------------------
 *
 * Colour is converted by ITU-R BT.601 in both directions, whatever the stream's VUI says. */

#define TREL_FOURCC(a, b, c, d) ((uint32_t)(a) | (uint32_t)(b) << 8 | (uint32_t)(c) << 16 | (uint32_t)(d) << 24)

/* Planar 4:2:0. In a frame the first chroma plane begins height x stride bytes after the top row, and the second
 * (height / 2) x (stride / 2) bytes after the first. Each has height / 2 rows that are stride / 2 bytes apart, and of
 * each row the first width / 2 bytes are read. All halves are rounded down: an odd last column or row of a frame
 * takes its chroma from the one before it. */
#define TREL_FOURCC_I420 TREL_FOURCC('I', '4', '2', '0') /* Y, Cb, Cr */
#define TREL_FOURCC_YV12 TREL_FOURCC('Y', 'V', '1', '2') /* Y, Cr, Cb */

/* Packed, with the bytes of a pixel or pixel pair in memory order. */
#define TREL_FOURCC_YUY2 TREL_FOURCC('Y', 'U', 'Y', '2') /* Y0 Cb Y1 Cr */
#define TREL_FOURCC_YUYV TREL_FOURCC('Y', 'U', 'Y', 'V') /* the same */
#define TREL_FOURCC_UYVY TREL_FOURCC('U', 'Y', 'V', 'Y') /* Cb Y0 Cr Y1 */
#define TREL_FOURCC_BGR3 TREL_FOURCC('B', 'G', 'R', '3') /* B G R, 0 to 255 */
#define TREL_FOURCC_BGRA TREL_FOURCC('B', 'G', 'R', 'A') /* B G R A, 0 to 255; A is ignored, and 255 in a preview */
#define TREL_FOURCC_BGR4 TREL_FOURCC('B', 'G', 'R', '4') /* the same */

/* Packed, for frames but not for previews. */
#define TREL_FOURCC_VUYA TREL_FOURCC('V', 'U', 'Y', 'A') /* Cr Cb Y A */
#define TREL_FOURCC_R24C TREL_FOURCC('R', '2', '4', 'C') /* B G R, 16 to 235 */
#define TREL_FOURCC_R32C TREL_FOURCC('R', '3', '2', 'C') /* B G R x, 16 to 235 */

/* ---- The host's stream ------------------------------------------------------------------------------------------ */

/* Receives the coded bytes and the side information, or keeps the statistics between two passes. The host owns it and
 * usually makes it the first member of a larger record. Its functions run on the host's thread or on one of the
 * library's, one call at a time, and must not call the library with the instance they serve. An output stream needs
 * request, confirm, usable_bytes and auxinfo, a meta-data stream auxinfo and done; the others may be null. */
typedef struct OutputStream OutputStream;
struct OutputStream {
    trelFunction reserved0;
    /* Room for `size` bytes, valid until confirm; null refuses the data and ends the session's coding. */
    uint8_t* (*request)(OutputStream* stream, int32_t size);
    /* The first `size` bytes of that room now hold data. */
    void (*confirm)(OutputStream* stream, int32_t size);
    trelFunction reserved1;
    /* How many bytes to request at a time; asked once for each access unit. 0 or less refuses the data. */
    int32_t (*usable_bytes)(OutputStream* stream);
    /* One record with a TREL_RECORD_ or TREL_META_ id. `data` belongs to the library and lasts for the call. `offset`
     * is always 0. Only the result for TREL_META_OPEN_READ is looked at. */
    int32_t (*auxinfo)(OutputStream* stream, uint32_t offset, uint32_t id, void* data, int32_t size);
    trelFunction reserved2;
    /* Called, with 1, only on a meta-data stream after the second pass; the library then forgets that stream. */
    void (*done)(OutputStream* stream, int32_t discard);
};

/* ---- What a host attaches to a session or a frame --------------------------------------------------------------- */

/* An entry of the chapter list, which ends with the frame TREL_CHAPTERS_END. */
typedef struct ChapterMark {
    uint32_t frame; /* counts from timestamp_offset, and includes half the frame offsets given so far */
    uint32_t reserved;
} ChapterMark;

#define TREL_CHAPTERS_END 0xFFFFFFFFu

/* The pictures of the first pass that a second pass codes. */
typedef struct StatsRange {
    uint32_t first_record;
    uint32_t record_count; /* 0: all */
} StatsRange;

/* A frame for trelVideoPutFrameV. The fields are trelVideoPutFrame's arguments. */
typedef struct FrameDescriptor FrameDescriptor;
struct FrameDescriptor {
    const void* pixels;
    int32_t stride;
    int32_t width;
    int32_t height;
    uint32_t reserved0[12];
    uint32_t fourcc;
    uint32_t reserved1[2];
    void (*release)(FrameDescriptor* frame); /* null, or called before trelVideoPutFrameV returns */
};

/* Both bits are set in PreviewDescriptor.flags when the planes hold a new picture, and cleared when they do not. */
#define TREL_PREVIEW_READY 0x120u

/* Where to write a frame as a decoder will show it. The library fills it in coding order, after the TREL_RECORD_TIMING
 * of the frame's last access unit and before it next calls the stream. It writes the top left area that both the
 * picture and the descriptor have. Pictures that are no references are deblocked only with calc_quality. A packed
 * preview is the decoder's picture but for its format: each chroma row serves two rows, the RGB formats give a pixel
 * pair one chroma sample, and samples are limited, in the 4:2:2 formats luma to 16..235 and chroma to 16..240, in the
 * RGB formats each channel to 0..255. */
typedef struct PreviewDescriptor {
    int32_t width;
    int32_t height;
    uint32_t fourcc; /* one that previews do not have is refused, as below */
    uint32_t flags;
    /* Planar formats: planes[0] receives width x height bytes of luma, and planes[1] and planes[2] the chroma planes
     * in the order of the fourcc, (width / 2) x (height / 2) bytes each, all without gaps between rows. Packed formats
     * use planes[0] alone: it is the top row of |stride| x height bytes, and row y lies at planes[0] + y x stride, so
     * that a negative stride stores the picture bottom-up. A packed preview whose |stride| is shorter than the row that
     * is written (the width that both the picture and the descriptor have, x 2, 3 or 4 bytes), or whose rows would lie
     * beyond the address space, is not written: the library warns, sets planes[0] to null and clears the ready bits
     * of flags, as for a format that previews do not have. A null plane is not written. */
    uint8_t* planes[3];
    void* reserved;
    int32_t stride; /* of the packed formats, in bytes; may be negative */
} PreviewDescriptor;

/* Kinds of user data. */
#define TREL_USER_DATA_REGISTERED 1   /* user data registered by ITU-T T.35 */
#define TREL_USER_DATA_UNREGISTERED 2 /* unregistered user data; the first 16 bytes are its UUID */

/* States of a UserDataItem. */
#define TREL_ITEM_IDLE 0
#define TREL_ITEM_PENDING 1
#define TREL_ITEM_WRITTEN 2

/* An SEI message for the first picture, from its frame on, that carries a sequence parameter set. The item of a later
 * frame replaces one that still waits. */
typedef struct UserDataItem {
    int32_t kind;
    int32_t size;
    const void* data;
    /* Written by the library's threads; idle again once the message is in the stream, or once the item has been
     * replaced or the session aborted or closed before. */
    int32_t state;
} UserDataItem;

/* An SEI message for its own frame. */
typedef struct UserDataBlock {
    int32_t kind;
    int32_t size;
    const void* data;
} UserDataBlock;

/* Units of UserInfoBlock.time. Every value but TREL_TIME_27MHZ means 100 ns. */
#define TREL_TIME_100NS 0
#define TREL_TIME_27MHZ 1

/* Travels with a frame and comes back unchanged as TREL_RECORD_USER_INFO. The frame's stamps follow its time. */
typedef struct UserInfoBlock {
    uint64_t time;
    uint8_t host_bytes[12];
    uint32_t time_unit;
} UserInfoBlock;

/* A new target for the buffer's fullness, counted like vbv_buffer_fullness_trg. */
typedef struct FullnessTarget {
    int32_t reserved;
    int32_t fullness;
} FullnessTarget;

/* ---- Side information on the output stream -------------------------------------------------------------------------
 *
 * Each picture, frame or field, brings these records in this order. Its bytes come after TREL_RECORD_PICTURE. The
 * end-of-sequence unit brings only its bytes and TREL_RECORD_TIMING, with flags 0 and the stamps of the unit before
 * it in coding order, so that its presentation stamp can be below the highest of the sequence. */

#define TREL_RECORD_SEQUENCE 0x1B3u            /* SequenceInfoRecord, with a sequence parameter set only */
#define TREL_RECORD_GOP 0x1B8u                 /* GopInfoRecord, likewise */
#define TREL_RECORD_PICTURE 0x100u             /* PictureInfoRecord */
#define TREL_RECORD_ENCODING_STATS 0x0F000001u /* EncodingStatsRecord */
#define TREL_RECORD_BUFFER_STATS 0x0F000002u   /* BufferStatsRecord */
#define TREL_RECORD_USER_INFO 0x0F000000u      /* UserInfoBlock, when the frame had one */
#define TREL_RECORD_TIMING 0x000F0001u         /* TimingRecord */

#define TREL_CODING_I 1
#define TREL_CODING_P 2
#define TREL_CODING_B 3

/* Frame rate codes */
#define TREL_FPS_OTHER 0
#define TREL_FPS_23_976 1
#define TREL_FPS_24 2
#define TREL_FPS_25 3
#define TREL_FPS_29_97 4
#define TREL_FPS_30 5
#define TREL_FPS_50 6
#define TREL_FPS_59_94 7
#define TREL_FPS_60 8

typedef struct SequenceInfoRecord {
    int32_t reserved;
    int32_t frame_rate_code; /* TREL_FPS_; of a film rate under pulldown, the rate at which it is shown */
    int32_t bit_rate;
    int32_t max_bit_rate;
    int32_t pulldown_mode; /* TREL_PULLDOWN_ */
    int32_t buffer_bytes;
} SequenceInfoRecord;

#define TREL_GOP_FLAGS 16
#define TREL_GOP_IDR 16

typedef struct GopInfoRecord {
    int32_t flags;           /* always TREL_GOP_FLAGS */
    int32_t intra_period;    /* idr_interval */
    int32_t anchor_distance; /* reordering_delay */
    int32_t idr_period;      /* idr_frequency */
    int32_t idr;             /* TREL_GOP_IDR when the group starts with an IDR picture, else 0 */
    uint8_t reserved[128];
} GopInfoRecord;

typedef struct PictureInfoRecord {
    int32_t coding_type; /* TREL_CODING_ */
    int32_t reserved0;
    int32_t repeated; /* 1 when a field or the frame is shown more than once */
    uint8_t reserved1[12];
} PictureInfoRecord;

/* PSNR in dB; measured only with calc_quality. */
typedef struct PsnrRecord {
    double y;
    double cb;
    double cr;
    double all;
} PsnrRecord;

/* The session up to and including this picture. */
typedef struct EncodingStatsRecord {
    uint32_t frames_in;
    uint32_t frames_coded;
    uint32_t elapsed_ms;
    uint32_t reserved;
    double kilobits;
    double kbit_per_second;
    double frames_per_second; /* the coding speed */
    PsnrRecord picture_psnr;
    PsnrRecord overall_psnr;
    double min_qp; /* these three of the picture */
    double max_qp;
    double average_qp;
} EncodingStatsRecord;

/* The coded picture buffer around this picture. Here a fullness is the part that is filled, in every unit. */
typedef struct BufferStatsRecord {
    int32_t fullness_before;
    int32_t fullness_after;
    int32_t cpb_removal_delay; /* field periods */
    int32_t fullness_units;    /* vbv_buffer_units */
    int32_t buffer_bits;
    int32_t reserved[7];
} BufferStatsRecord;

#define TREL_TIMING_HAS_SPS 3
#define TREL_STAMPS_PER_SECOND 27000000

typedef struct TimingRecord {
    uint32_t size;        /* bytes of the access unit */
    uint16_t coding_type; /* TREL_CODING_; B for the end-of-sequence unit */
    uint16_t flags;       /* TREL_TIMING_HAS_SPS or 0; 0 for the end-of-sequence unit */
    uint64_t reserved;
    uint64_t decoding_stamp; /* 27 MHz, in two's complement */
    uint64_t presentation_stamp;
} TimingRecord;

/* ---- Requests on the meta-data stream ------------------------------------------------------------------------------
 *
 * The host keeps the bytes that the first pass writes, in order, and hands them to the second pass as one block.
 *
 * First pass:   RESET, OPEN_WRITE; a WRITE for each picture; CLOSE.
 * Second pass:  OPEN_READ, GET_SIZE, READ, CLOSE, RESET, OPEN_WRITE; a WRITE for each picture; CLOSE, DISCARD,
 *               and the stream's done. When the host has no data, a first pass is made instead. */

#define TREL_META_OPEN_WRITE 0x100001u
#define TREL_META_OPEN_READ 0x100002u /* the host returns 0 when it holds data, and another value when not */
#define TREL_META_CLOSE 0x100003u
#define TREL_META_WRITE 0x100004u /* append the `size` bytes at `data` */
#define TREL_META_READ 0x100005u  /* copy the stored `size` bytes to `data` */
#define TREL_META_RESET 0x100007u
#define TREL_META_DISCARD 0x100008u
#define TREL_META_GET_SIZE 0x100009u /* store the number of bytes held in the uint32_t at `data` */

/* ---- Layouts, which a compiler's packing options must not change ------------------------------------------------ */

#define TREL_ASSERT_SIZE(record, size) typedef char trel_size_of_##record[sizeof(record) == (size) ? 1 : -1]
#define TREL_ASSERT_FIELD(record, field, offset) \
    typedef char trel_offset_of_##record##_##field[offsetof(record, field) == (offset) ? 1 : -1]

TREL_ASSERT_SIZE(ChapterMark, 8);
TREL_ASSERT_SIZE(UserInfoBlock, 24);
TREL_ASSERT_FIELD(UserInfoBlock, time_unit, 0x14);
TREL_ASSERT_SIZE(SequenceInfoRecord, 24);
TREL_ASSERT_SIZE(GopInfoRecord, 148);
TREL_ASSERT_SIZE(PictureInfoRecord, 24);
TREL_ASSERT_SIZE(EncodingStatsRecord, 128);
TREL_ASSERT_FIELD(EncodingStatsRecord, kilobits, 0x10);
TREL_ASSERT_FIELD(EncodingStatsRecord, overall_psnr, 0x48);
TREL_ASSERT_SIZE(BufferStatsRecord, 48);
TREL_ASSERT_SIZE(TimingRecord, 32);
TREL_ASSERT_FIELD(TimingRecord, decoding_stamp, 0x10);
TREL_ASSERT_SIZE(OutputStream, 8 * sizeof(void*));

/* Records with pointers widen naturally on 64-bit targets. */
#if UINTPTR_MAX == 0xFFFFFFFFu
TREL_ASSERT_FIELD(OutputStream, request, 0x04);
TREL_ASSERT_FIELD(OutputStream, usable_bytes, 0x10);
TREL_ASSERT_FIELD(OutputStream, done, 0x1C);
TREL_ASSERT_FIELD(FrameDescriptor, height, 0x0C);
TREL_ASSERT_FIELD(FrameDescriptor, fourcc, 0x40);
TREL_ASSERT_FIELD(FrameDescriptor, release, 0x4C);
TREL_ASSERT_FIELD(PreviewDescriptor, planes, 0x10);
TREL_ASSERT_FIELD(PreviewDescriptor, stride, 0x20);
TREL_ASSERT_FIELD(UserDataItem, state, 0x0C);
TREL_ASSERT_FIELD(UserDataBlock, data, 0x08);
#endif

#undef TREL_ASSERT_SIZE
#undef TREL_ASSERT_FIELD

#ifdef __cplusplus
}
#endif

#endif

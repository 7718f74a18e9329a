/* trelvideo, an H.264/AVC encoder. This header is all that a host includes; it is C99 and C++.
 *
 *     trelVideoDefaults, trelVideoChkSettings      fill and check the settings
 *     trelVideoNew                                 make an instance
 *         trelVideoInit                            open a session
 *             trelVideoPutFrame, trelVideoFlush    any number of times
 *         trelVideoDone                            close it; a further session may follow
 *     trelVideoFree
 *
 * One thread at a time calls an instance; instances are independent of each other. Frames are coded on the library's
 * threads and reach the OutputStream some calls later, at the latest in trelVideoFlush or trelVideoDone. A call that
 * is out of this order fails and changes nothing. Every function, the host's too, has the C calling convention. */
#ifndef TRELVIDEO_TRELVIDEO_H
#define TRELVIDEO_TRELVIDEO_H

#include <stdint.h>

#include "trelvideo/records.h"
#include "trelvideo/settings.h"

/* The DLL takes its exports, with their ordinals, from a module-definition file. */
#if defined(__GNUC__) && !defined(_WIN32)
#define TREL_API __attribute__((visibility("default")))
#else
#define TREL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the functions that act on an instance, and of trelVideoGetParSets. */
#define TREL_OK 0
#define TREL_FAILED 1

typedef struct trelVideoInstance trelVideoInstance;

/* ---- The host's functions --------------------------------------------------------------------------------------- */

/* Gives the host's function of that name, or null for the library's default; the resource function itself may be
 * null too. It is asked only during the call that receives it. Its answers must last as long as the instance.
 *
 *     "err_printf", "wrn_printf", "inf_printf"    trelPrinter: errors, warnings, reports
 *     "dbg_printf"                                trelTracePrinter
 *     "prg_printf", "malloc", "free"              asked for, but never called
 *
 * Printers are called from the host's thread and from the library's, possibly at the same time. A message has no
 * line feed at its end. By default an instance prints to the debugger (standard error outside Windows), and traces
 * only up to the level that the value Trace in section KESTAN of win.ini names. */
typedef trelFunction (*trelGetResource)(const char* name);

typedef void (*trelPrinter)(const char* format, ...);
typedef void (*trelTracePrinter)(trelVideoInstance* instance, uint32_t level, const char* format, ...);

#define TREL_TRACE_LIFE_CYCLE 1u
#define TREL_TRACE_SCENES 3u /* scene cuts and chapters */
#define TREL_TRACE_TIMING 4u /* buffer fullness and time stamps */

/* ---- Options -------------------------------------------------------------------------------------------------------
 *
 * An option that names an entry takes the next pointer of the `extensions` array, in the order of these lists. The
 * host owns the array and what the entries point to. With a null array, options that need an entry do nothing. A null
 * entry is never followed; it withdraws an earlier chapter list, preview descriptor or user information block. */

/* trelVideoInit. At most one of the multipass modes may be given; with a fixed QP they do nothing, but still take
 * their entries. An instance keeps its pass, meta-data stream and chapter list, and the statistics that a second pass
 * read from a meta-data stream, for later sessions until options replace them. The modes share bits: a word with the
 * bit of TREL_INIT_META_STREAM takes one entry, the stream, whatever other multipass bits it has. So
 * TREL_INIT_FIRST_PASS, which holds the bit of TREL_INIT_STATS_FILE, and TREL_INIT_SECOND_PASS, which holds that of
 * TREL_INIT_STATS_RANGE, take one entry each, with or without the option inside them. */
#define TREL_INIT_RESERVED 0x10u /* entry: skipped */
#define TREL_INIT_MULTIPASS_MASK 0xF00u
/* Entry: the meta-data OutputStream, valid while sessions use it. By itself it leaves the pass as it is. */
#define TREL_INIT_META_STREAM 0x100u
#define TREL_INIT_FIRST_PASS 0x900u  /* the same entry; analyse, and write the statistics to that stream */
#define TREL_INIT_SECOND_PASS 0xF00u /* the same entry; code the same frames by those statistics */
/* No entry. A first pass that writes "avcstat.log" in the current directory or, when that file exists, a second pass
 * that reads and finally deletes it. */
#define TREL_INIT_STATS_FILE 0x800u
/* Entry, when this is the word's only multipass bit: StatsRange, read during the call. It counts only when the pass
 * that the instance has kept is the second. */
#define TREL_INIT_STATS_RANGE 0x400u
/* Entry: an array of ChapterMark, valid while sessions use it. Each mark starts with an I picture. */
#define TREL_INIT_CHAPTERS 0x1000u

/* trelVideoPutFrame and trelVideoPutFrameV. Entries are read during the call unless said otherwise. */
#define TREL_FRAME_RESERVED 0x1000u /* entry: skipped */
/* Entry: PreviewDescriptor, in force for the rest of the session. It and its planes must last until the frames that
 * carry it have been delivered and previewed. */
#define TREL_FRAME_PREVIEW 0x2000u
/* Entry: UserDataItem. It and its data must last until its message is in the stream, or the session is aborted or
 * closed. Like the next option, it is ignored when stream_type allows no SEI. */
#define TREL_FRAME_USER_DATA_ITEM 0x10000u
#define TREL_FRAME_USER_DATA_BLOCK 0x20000u /* entry: UserDataBlock */
/* Entry: FullnessTarget. It is stored, but rate control keeps the target that the session began with. */
#define TREL_FRAME_FULLNESS_TARGET 0x01000000u
/* Entry: UserInfoBlock, in force for the rest of the session: it is read again with every later frame. */
#define TREL_FRAME_USER_INFO 0x10000000u
/* Entry: int32_t, field periods added to the times of this frame and all later ones. */
#define TREL_FRAME_OFFSET 0x40000000u
/* Entry: uint32_t, pic_struct 0 to 8 of H.264 Table D-1, for TREL_PULLDOWN_BY_HOST. A larger value counts as 0. */
#define TREL_FRAME_PIC_STRUCT 0x80000000u

/* ---- Settings --------------------------------------------------------------------------------------------------- */

/* Fills `settings` from a preset, its PAL variant unless `pal` is 0; an unknown `video_type` gives the baseline
 * preset. Returns the preset's name, which the library owns, or null for null settings. */
TREL_API const char* trelVideoDefaults(trelVideoSettings* settings, int32_t video_type, int32_t pal);

/* Normalises the frame rate in `settings`, checks the record against its profile, level and device, and prints a
 * numbered message for each finding, to standard output where the host has no printer. Options and results are the
 * TREL_CHECK_ values; `reserved` is not read. Even without TREL_CHECK_FIX it brings the picture size into its range,
 * rounds a buffer size in bits down to whole bytes, and drops TREL_PULLDOWN_BY_HOST for the two players. */
TREL_API int32_t trelVideoChkSettings(trelGetResource get_rc, trelVideoSettings* settings, uint32_t options,
                                      int32_t reserved);

/* No settings give longer parameter sets. */
#define TREL_PARAMETER_SETS_MAX_SIZE 512

/* Writes the sequence and the picture parameter set, each behind a four-byte start code, into `buffer`, which must
 * hold TREL_PARAMETER_SETS_MAX_SIZE bytes, and their length into `size`: those that the stream of an instance of
 * `settings` carries. Normalises the frame rate in `settings`. Fails, writing nothing, for settings that trelVideoNew
 * refuses without DisplaySettings. Unlike trelVideoNew under DisplaySettings (see there) it neither repairs nor shows
 * the settings, so that the instance's stream then carries these sets only where the repair and the dialog changed
 * nothing. `get_rc` is not used, and nothing is printed. */
TREL_API int32_t trelVideoGetParSets(trelGetResource get_rc, trelVideoSettings* settings, uint8_t* buffer,
                                     uint32_t* size);

/* ---- Instances and sessions ------------------------------------------------------------------------------------- */

/* An instance with a copy of `settings`, or null when they do not pass the check or memory is short. With the value
 * DisplaySettings in section KESTAN of win.ini not 0, it first repairs the copy as trelVideoChkSettings does with
 * TREL_CHECK_FIX, once, and lets a settings dialog, where one is installed, edit all but the picture's size; the copy
 * must then pass. */
TREL_API trelVideoInstance* trelVideoNew(trelGetResource get_rc, const trelVideoSettings* settings);

/* Aborts and closes a session that is still open, and releases the instance. Null is ignored. */
TREL_API void trelVideoFree(trelVideoInstance* instance);

/* Opens a session that writes an H.264 byte stream (Annex B) to `stream`, which must last until it is closed.
 * When it fails its options do not count, and the statistics of a first pass are still there for another try. */
TREL_API int32_t trelVideoInit(trelVideoInstance* instance, OutputStream* stream, uint32_t options,
                               void* const* extensions);

/* Copies the next frame in display order, first waiting for room if need be. `pixels` is its top row, and `stride` the
 * distance to the next in bytes, negative for a packed frame stored bottom-up. The frame is read only within its
 * |stride| x height bytes and, if planar, the chroma planes behind them. A frame smaller than the picture is padded;
 * one larger fills the margin that the stream crops, up to the coded picture: the width rounded up to a multiple of 16
 * and the height to a multiple of 16 or, where macroblocks are coded in pairs, of 32. Fails for an unknown format, for
 * a stride shorter than a row (width x bytes a pixel, planar: the width), of INT32_MIN or negative for a planar frame,
 * for a frame beyond the address space, for one wider or higher than the coded picture, for one of fewer than 2
 * columns or 2 rows, or 4 rows when it is packed and coded as field pictures or MBAFF, and once the stream has refused
 * data; such a frame does not count, nor do its options. */
TREL_API int32_t trelVideoPutFrame(trelVideoInstance* instance, const void* pixels, int32_t stride, int32_t width,
                                   int32_t height, uint32_t fourcc, uint32_t options, void* const* extensions);

/* The same from a descriptor, which is released whether or not the frame is accepted, unless `instance` is null. */
TREL_API int32_t trelVideoPutFrameV(trelVideoInstance* instance, FrameDescriptor* frame, uint32_t options,
                                    void* const* extensions);

/* Codes and delivers every waiting frame and ends the sequence, if it has a picture since the last flush, or, when
 * `abort` is not 0, drops the waiting frames. The session stays open, and its next frame is an IDR picture. Without
 * `abort`, fails when any data of the session was lost. Once it has returned, the library is not inside any function of
 * the host. */
TREL_API int32_t trelVideoFlush(trelVideoInstance* instance, int32_t abort);

/* Flushes likewise, unless no frame came since the last flush, then closes the session, also when it fails, and
 * prints a summary. */
TREL_API int32_t trelVideoDone(trelVideoInstance* instance, int32_t abort);

/* How much of the coded picture buffer is filled after the last coded picture, in the unit of vbv_buffer_units; 0
 * before the first session, -1 for a null instance. */
TREL_API int32_t trelVideoGetVBVState(trelVideoInstance* instance);

/* These three read no argument and do nothing; the first two return 0. */
TREL_API int32_t trelVideoGetMaxBitrate(void);
TREL_API int32_t trelVideoUpdateSettings(void);
TREL_API void trelVideoPerformance(void);

#ifdef __cplusplus
}
#endif

#endif

/* The record in which a host describes the stream it wants, with the named values of its fields.
 *
 * Fill it with trelVideoDefaults, change what you need, and let trelVideoChkSettings check or repair it. The host
 * owns the record; the library never keeps its address. */
#ifndef TRELVIDEO_SETTINGS_H
#define TRELVIDEO_SETTINGS_H

#include <stddef.h>
#include <stdint.h>

/* Presets of trelVideoDefaults, and values of video_type. Sizes are PAL / NTSC; rates are average / peak. A number
 * that is not listed gives the values of TREL_PRESET_BASELINE. */
#define TREL_PRESET_BASELINE 0          /* Baseline, 320x240, 0.6 / 1.15 Mbit/s */
#define TREL_PRESET_VIDEO_CD 1          /* Baseline, 352x288 / 352x240, 0.6 / 1.15 Mbit/s */
#define TREL_PRESET_MAIN 2              /* Main, 704x576 / 704x480, B pyramid, 3 / 8 Mbit/s */
#define TREL_PRESET_SUPER_VCD 3         /* Main, 480x576 / 480x480, fields, 1.15 / 2.3 Mbit/s */
#define TREL_PRESET_MAIN_DVD 4          /* Main, 720x576 / 720x480, fields, 3 / 8 Mbit/s */
#define TREL_PRESET_HIGH 5              /* High, 1920x1080, fields, 6 / 8 Mbit/s */
#define TREL_PRESET_HIGH_DVD 6          /* High, 720x576 / 720x480, fields, 3 / 8 Mbit/s */
#define TREL_PRESET_HD_DVD 7            /* High, 1920x1080, fields, 20 / 24 Mbit/s */
#define TREL_PRESET_BD_MV_SD 8          /* High, 720x576 / 720x480, fields, 8 / 10 Mbit/s */
#define TREL_PRESET_BD_MV 9             /* High, 1920x1080, fields, four slices, 20 / 24 Mbit/s */
#define TREL_PRESET_PSP 10              /* Main, 320x240, 0.7 / 0.768 Mbit/s, checked against the device's rules */
#define TREL_PRESET_HDV_HD1 11          /* High, 1280x720, constant 8 Mbit/s */
#define TREL_PRESET_HDV_HD2 12          /* High, 1920x1080, fields, constant 10 Mbit/s */
#define TREL_PRESET_IPOD 13             /* Baseline, 320x240, 0.6 / 0.9 Mbit/s, checked against the device's rules */
#define TREL_PRESET_BD_MV_LOW_PEAK 14   /* High, 1920x1080, fields, four slices, 20 / 21 Mbit/s */
#define TREL_PRESET_IPOD_VGA 15         /* Baseline, 640x480, 0.97 / 1.2 Mbit/s */
#define TREL_PRESET_1SEG 16             /* Baseline, 320x240, 14.985 frames/s, constant 384 kbit/s, no VUI */
#define TREL_PRESET_HD_DVD_AND_BD_MV 64 /* High, 1920x1080, fields, 20 / 24 Mbit/s; always draws warning C031 */

/* Second numbers of some presets. trelVideoDefaults stores the first one in video_type. */
#define TREL_PRESET_ALIAS_HD_DVD 0x2000
#define TREL_PRESET_ALIAS_BD_MV_LOW_PEAK 0x2800
#define TREL_PRESET_ALIAS_BD_MV_SD 0x3000
#define TREL_PRESET_ALIAS_BD_MV 0x3001
#define TREL_PRESET_ALIAS_PSP 0x4000
#define TREL_PRESET_ALIAS_IPOD 0x5000
#define TREL_PRESET_ALIAS_IPOD_VGA 0x5001

/* The `pal` argument of trelVideoDefaults. */
#define TREL_NTSC 0
#define TREL_PAL 1

/* Option bits of trelVideoChkSettings. */
#define TREL_CHECK_FIX 0x1u           /* repair what is wrong, in one pass: a second call may find more */
#define TREL_CHECK_MINIMUM_LEVEL 0x2u /* hold the level against the settings, not the settings against the level */

/* Results of trelVideoChkSettings. */
#define TREL_CHECK_PASSED 0
#define TREL_CHECK_FAILED 1
#define TREL_CHECK_NO_SETTINGS 2
#define TREL_CHECK_ADJUSTED 4 /* errors were found under TREL_CHECK_FIX */

/* profile_id. Only Baseline, Main and High pass validation. */
#define TREL_PROFILE_BASELINE 0
#define TREL_PROFILE_MAIN 1
#define TREL_PROFILE_EXTENDED 2
#define TREL_PROFILE_HIGH 3
#define TREL_PROFILE_HIGH_10 4
#define TREL_PROFILE_HIGH_422 5
#define TREL_PROFILE_HIGH_444 6

/* level_id is ten times the level, apart from these two. */
#define TREL_LEVEL_1B 16
/* The lowest level that admits the stream, and 5.1 for a picture beyond every level. As at a named level, a frame rate
 * above 172 does not pass, and TREL_CHECK_FIX lowers it to 172 with a time base that the stream then carries. */
#define TREL_LEVEL_AUTOMATIC 100

/* interlace_mode */
#define TREL_INTERLACE_PROGRESSIVE 0
#define TREL_INTERLACE_FIELDS 1 /* every frame is two field pictures */
#define TREL_INTERLACE_MBAFF 2  /* frame or field coding is chosen per macroblock pair */

/* field_order */
#define TREL_TOP_FIELD_FIRST 0
#define TREL_BOTTOM_FIELD_FIRST 1

/* bit_rate_mode */
#define TREL_RATE_CONSTANT 0
#define TREL_RATE_FIXED_QP 1
#define TREL_RATE_VARIABLE 2

/* vbv_buffer_units. In percent and in bits the two fullness settings count the part of the buffer that is free of coded
 * data: 10 percent starts with a buffer that is nine tenths full. In ticks they count the part that is filled. */
#define TREL_BUFFER_PERCENT 0 /* fullness in percent, size in bytes */
#define TREL_BUFFER_BITS 1    /* fullness and size in bits */
#define TREL_BUFFER_90KHZ 2   /* fullness in ticks of 90 kHz, size in bits */

/* entropy_coding_mode */
#define TREL_ENTROPY_CAVLC 0
#define TREL_ENTROPY_CABAC 1

/* inter_search_shape */
#define TREL_SEARCH_16X16 0
#define TREL_SEARCH_PARTITIONS 1

/* me_subpel_mode */
#define TREL_SUBPEL_WHOLE 0
#define TREL_SUBPEL_HALF 1
#define TREL_SUBPEL_QUARTER 2

/* masking_type: what adaptive quantisation measures. */
#define TREL_MASKING_OFF 0
#define TREL_MASKING_BRIGHTNESS 1
#define TREL_MASKING_FLATNESS 2
#define TREL_MASKING_TEXTURE 3

/* video_format (H.264 Table E-2) */
#define TREL_VIDEO_FORMAT_AUTOMATIC (-1) /* from the frame rate and the height */
#define TREL_VIDEO_FORMAT_COMPONENT 0
#define TREL_VIDEO_FORMAT_PAL 1
#define TREL_VIDEO_FORMAT_NTSC 2
#define TREL_VIDEO_FORMAT_SECAM 3
#define TREL_VIDEO_FORMAT_MAC 4
#define TREL_VIDEO_FORMAT_UNSPECIFIED 5

/* video_pulldown_flag. The four patterns need a frame rate of 29.97, 30, 59.94 or 60, which is the rate shown. */
#define TREL_PULLDOWN_NONE 0
#define TREL_PULLDOWN_23 1        /* frames last 2, 3, 2, 3 field periods */
#define TREL_PULLDOWN_32 2        /* 3, 2, 3, 2 */
#define TREL_PULLDOWN_FRAMES_23 4 /* frames are shown 2, 3, 2, 3 times */
#define TREL_PULLDOWN_FRAMES_32 5 /* 3, 2, 3, 2 */
#define TREL_PULLDOWN_BY_HOST 6   /* each frame brings its own pic_struct */

/* stream_type; each includes the one before. */
#define TREL_STREAM_SLICES_ONLY 0
#define TREL_STREAM_WITH_SEI 1
#define TREL_STREAM_WITH_PARAMETER_SETS 2 /* also delimiters and the end of sequence */

/* write_sps and write_pps */
#define TREL_REPEAT_AT_IDR 0
#define TREL_REPEAT_AT_INTRA 1

/* vui_flags. 0 lets the library choose what the VUI holds. With TREL_VUI_EXPLICIT the other bits choose it; any
 * other value writes no VUI. */
#define TREL_VUI_EXPLICIT 0x001u
#define TREL_VUI_ASPECT_RATIO 0x002u
#define TREL_VUI_VIDEO_SIGNAL_TYPE 0x008u
#define TREL_VUI_COLOUR_DESCRIPTION 0x010u
#define TREL_VUI_TIMING 0x040u
#define TREL_VUI_NAL_HRD 0x080u
#define TREL_VUI_VCL_HRD 0x100u
#define TREL_VUI_PIC_STRUCT 0x200u            /* only asks for a VUI; pic_struct goes with the picture timing SEI */
#define TREL_VUI_BITSTREAM_RESTRICTION 0x400u /* only asks for a VUI; every VUI holds the restrictions */

/* cpu_opt: the most that the pixel routines may use. */
#define TREL_CPU_AUTOMATIC 0
#define TREL_CPU_PLAIN 1
#define TREL_CPU_MMX 2
#define TREL_CPU_INTEGER_SSE 3
#define TREL_CPU_SSE 4
#define TREL_CPU_SSE2 5
#define TREL_CPU_SSE2_AND_ABOVE 6

#pragma pack(push, 4)

/* Switches are 0 or 1. The reserved words are zero after trelVideoDefaults and carry nothing. */
typedef struct trelVideoSettings {
    int32_t profile_id;           /* TREL_PROFILE_* */
    int32_t level_id;             /* 10 to 13, 20 to 22, 30 to 32, 40 to 42, 50, 51, or TREL_LEVEL_* */
    int32_t idr_interval;         /* largest distance between I pictures, 1 to 300 frames */
    int32_t reordering_delay;     /* B pictures between anchors plus one; at most three B pictures are used */
    int32_t use_b_slices;         /* cleared along with the B pictures; has no effect of its own */
    int32_t interlace_mode;       /* TREL_INTERLACE_*; not with Baseline, and only at levels 2.1 to 4.1 */
    int32_t def_horizontal_size;  /* width, 16 to 4096; an odd width is shown as the next even one */
    int32_t def_vertical_size;    /* height, 16 to 2304; shown rounded up to an even height or, where macroblocks
                                     are coded in pairs, to a multiple of four: 270 as 272 */
    double frame_rate;            /* frames per second; 29.97 and the like are made exact; 0 takes the time base */
    int32_t num_reference_frames; /* 1 to 16, as far as the level allows */
    int32_t search_range;         /* of the motion search, in whole samples, as far as the level allows */
    int32_t rd_optimization;      /* switch: rate-distortion mode decision */
    int32_t max_l0_active;        /* default active list 0 references, to 31 (16 in field pictures); 0 derives it */
    int32_t max_l1_active;        /* the same for list 1 */
    int32_t quant_pI;             /* QP of I pictures under TREL_RATE_FIXED_QP, 0 to 51 */
    int32_t quant_pP;             /* of P pictures */
    int32_t quant_pB;             /* of B pictures */
    int32_t bit_rate_mode;        /* TREL_RATE_* */
    /* The buffer's size in bits, and the rate that the HRD parameters carry, bit_rate at TREL_RATE_CONSTANT and
     * max_bit_rate otherwise, must be values that they can express: whole units of 2^(4+s) bits for the size and of
     * 2^(6+s) bit/s, at least 1024, for the rate. Here s is cpb_size_scale or bit_rate_scale, unless that is 0 or the
     * value holds no unit of it: then it is the least scale at which the number of units fits in 16 bits.
     * TREL_CHECK_FIX rounds down to whole units: 5,000,000 bit/s takes s = 1 and becomes 39062 x 128 = 4,999,936. */
    int32_t bit_rate_buffer_size;    /* coded picture buffer, in bytes or bits (TREL_BUFFER_*) */
    int32_t bit_rate;                /* average, bits per second */
    int32_t max_bit_rate;            /* peak, bits per second */
    int32_t inter_search_shape;      /* TREL_SEARCH_* */
    int32_t entropy_coding_mode;     /* TREL_ENTROPY_*; Baseline has CAVLC only */
    int32_t use_hadamard_transform;  /* switch: measure distortion after a Hadamard transform */
    int32_t sar_width;               /* sample aspect ratio, 1 to 1024; -1 in both lets pic_ar_x and pic_ar_y decide */
    int32_t sar_height;              /* its second term */
    int32_t video_format;            /* TREL_VIDEO_FORMAT_* */
    int32_t video_full_range;        /* switch: signal samples of 0 to 255 */
    int32_t num_units_in_tick;       /* time base: frames per second = time_scale / num_units_in_tick */
    int32_t time_scale;              /* both are rebuilt from frame_rate when they disagree with it */
    int32_t vbv_buffer_fullness;     /* at the start of the stream, in vbv_buffer_units */
    int32_t vbv_buffer_fullness_trg; /* to be reached at its end, in the same units */
    int32_t vbv_buffer_units;        /* TREL_BUFFER_* */
    int32_t cpb_removal_delay;       /* of the first picture, in field periods */
    int32_t reserved0[29];

    int32_t use_deblocking_filter;     /* switch */
    int32_t deblocking_alphaC0_offset; /* -6 to 6; higher values filter more */
    int32_t deblocking_beta_offset;    /* -6 to 6 */
    int32_t reserved1[384];

    int32_t video_type;          /* TREL_PRESET_*; selects device rules and details of the stream's layout */
    int32_t video_pulldown_flag; /* TREL_PULLDOWN_*; not with TREL_INTERLACE_FIELDS */
    int32_t reserved2[100];

    int32_t stream_type;    /* TREL_STREAM_* */
    int32_t frame_mbs_mode; /* switch: frame_mbs_only_flag 0 for progressive content, where interlacing is allowed */
    int32_t reserved3[23];

    uint32_t vui_flags;             /* 0, or TREL_VUI_* */
    int32_t write_au_delimiters;    /* switch: a delimiter before each access unit */
    int32_t write_seq_end_code;     /* switch: an end of sequence after the last one */
    int32_t write_timestamps;       /* switch: clock time stamps in the picture timing SEI */
    int32_t timestamp_offset;       /* number of the first frame, 0 to 9999999; also the phase of the pulldown */
    int32_t ntsc_flag;              /* switch: the NTSC variant of the clock time stamps */
    int32_t write_single_sei;       /* switch: each SEI message in a NAL unit of its own */
    int32_t write_sps;              /* TREL_REPEAT_* */
    int32_t write_pps;              /* TREL_REPEAT_* */
    int32_t log2_max_poc;           /* bits of pic_order_cnt_lsb, 4 to 16; enough for reordering_delay */
    int32_t log2_max_frame_num;     /* bits of frame_num, 4 to 16; enough for the frames between IDR pictures */
    int32_t pic_order_cnt_type;     /* 0, or 2 without B pictures */
    int32_t pic_order_present_flag; /* switch: bottom_field_pic_order_in_frame_present_flag */
    int32_t reserved4[118];

    int32_t scene_change_detection;      /* switch: a scene change may start an I picture */
    int32_t vcsd_sensibility;            /* 0 to 100; checked, but has no effect */
    int32_t slice_mode;                  /* has no effect */
    int32_t slice_arg;                   /* slices per picture, at most one per macroblock row */
    int32_t b_slice_reference;           /* switch: B pictures serve as references; progressive only */
    int32_t b_slice_pyramid;             /* switch: with b_slice_reference, three B pictures form a pyramid */
    int32_t cb_offset;                   /* QP offset of Cb, -12 to 12; below High also of Cr */
    int32_t cr_offset;                   /* QP offset of Cr in High */
    int32_t me_subpel_mode;              /* TREL_SUBPEL_* */
    int32_t me_weighted_p_mode;          /* switch: weighted prediction of P pictures; not with Baseline or MBAFF */
    int32_t me_weighted_b_mode;          /* must be 0 */
    int32_t enable_fast_intra_decisions; /* switch: try fewer intra modes */
    int32_t enable_fast_inter_decisions; /* switch: try fewer inter modes */
    int32_t pic_ar_x;                    /* display aspect ratio, used when no sample aspect ratio is given */
    int32_t pic_ar_y;                    /* its second term; below 1 is not given */
    int32_t calc_quality;                /* switch: measure the PSNR of every picture */
    int32_t cpu_opt;                     /* TREL_CPU_* */
    /* Workers on the macroblock rows of one slice, 1 to 16; 0 follows the number of processors. When bits are counted
     * exactly (fast_rd_optimization 0) the bytes of the stream depend on this number: set it to repeat a stream. */
    int32_t num_threads;
    int32_t live_mode; /* switch: favour keeping up with the source over coding a picture again */
    int32_t buffering; /* seconds of frames that may wait to be coded, 0 to 30 */
    int32_t min_quant; /* lowest QP of rate control */
    int32_t max_quant; /* highest QP of rate control, to 51 */
    int32_t reserved5[294];

    int32_t min_idr_interval;  /* frames after an I picture before a scene change may start the next */
    int32_t adaptive_b_frames; /* switch: fades and scene changes may turn a B picture into a P picture */
    int32_t idr_frequency;     /* every n-th I picture is an IDR picture; 0: only the first */
    int32_t field_order;       /* TREL_TOP_FIELD_FIRST or TREL_BOTTOM_FIELD_FIRST */
    int32_t reserved6[50];

    int32_t fast_multi_ref_me; /* switch: shortened search over the reference frames */
    int32_t fast_sub_block_me; /* switch: shortened search of partitions; needs TREL_SEARCH_PARTITIONS */
    int32_t out_of_pic_mvs;    /* switch: motion vectors may point outside the picture */
    int32_t constrained_me;    /* switch: constrained motion search */
    int32_t reserved7[96];

    /* Switches of the intra modes that I pictures may use; one of the first three must be on. */
    int32_t enable_intra_16x16;
    int32_t enable_intra_8x8; /* High only */
    int32_t enable_intra_4x4;
    int32_t enable_intra_pcm;
    /* The same for P and B pictures. */
    int32_t enable_inter_16x16;
    int32_t enable_inter_8x8; /* High only */
    int32_t enable_inter_4x4;
    int32_t enable_inter_pcm;
    int32_t reserved8[92];

    int32_t fast_rd_optimization; /* switch: with rd_optimization, estimate a mode's bits; 0 counts them exactly */
    int32_t quant_optimization;   /* rounding of the quantiser, 0 to 2; 2 depends on the frequency */
    int32_t grain_optimization;   /* grain preservation mode, 0 to 2 */
    int32_t fgo_strength;         /* strength of grain preservation, 0 to 100 percent */
    int32_t reserved9[96];

    int32_t masking_type;       /* TREL_MASKING_* */
    int32_t masking_strength;   /* -100 to 100 percent */
    int32_t denoise_strength_y; /* luma denoising, 0 to 100 */
    int32_t denoise_strength_c; /* chroma denoising, 0 to 100 */
    int32_t black_level;        /* lowest sample value kept, 0 to 255 */
    int32_t bit_rate_scale;     /* of the HRD parameters, 1 to 15; 0 computes it */
    int32_t cpb_size_scale;     /* likewise */
    int32_t reserved10[693];
} trelVideoSettings;

#pragma pack(pop)

/* The layout is the same on every target. A compiler that disagrees stops here, at an array of negative size. */
#define TREL_SETTINGS_FIELD_AT(field, offset) \
    typedef char trel_settings_offset_of_##field[offsetof(trelVideoSettings, field) == (offset) ? 1 : -1]
TREL_SETTINGS_FIELD_AT(frame_rate, 0x020);
TREL_SETTINGS_FIELD_AT(cpb_removal_delay, 0x088);
TREL_SETTINGS_FIELD_AT(use_deblocking_filter, 0x100);
TREL_SETTINGS_FIELD_AT(video_type, 0x70C);
TREL_SETTINGS_FIELD_AT(stream_type, 0x8A4);
TREL_SETTINGS_FIELD_AT(vui_flags, 0x908);
TREL_SETTINGS_FIELD_AT(scene_change_detection, 0xB14);
TREL_SETTINGS_FIELD_AT(min_idr_interval, 0x1004);
TREL_SETTINGS_FIELD_AT(fast_multi_ref_me, 0x10DC);
TREL_SETTINGS_FIELD_AT(enable_intra_16x16, 0x126C);
TREL_SETTINGS_FIELD_AT(fast_rd_optimization, 0x13FC);
TREL_SETTINGS_FIELD_AT(masking_type, 0x158C);
#undef TREL_SETTINGS_FIELD_AT
typedef char trel_settings_size[sizeof(trelVideoSettings) == 8316 ? 1 : -1];

#endif

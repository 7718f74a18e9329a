/* A host in C99, which proves that the public header is C and that the exports link from it. */
#include <trelvideo/trelvideo.h>

enum { kSize = 16 };

typedef struct CountingStream {
    OutputStream stream;
    uint8_t room[256];
    int32_t bytes;
} CountingStream;

static int32_t usable_bytes(OutputStream* stream) {
    return sizeof((CountingStream*)stream)->room;
}

static uint8_t* request(OutputStream* stream, int32_t size) {
    (void)size;
    return ((CountingStream*)stream)->room;
}

static void confirm(OutputStream* stream, int32_t size) {
    ((CountingStream*)stream)->bytes += size;
}

static int32_t auxinfo(OutputStream* stream, uint32_t offset, uint32_t id, void* data, int32_t size) {
    (void)stream, (void)offset, (void)id, (void)data, (void)size;
    return 0;
}

/* The number of bytes that one frame is coded into, or -1. */
int32_t encode_one_frame_from_c(trelGetResource get_rc) {
    static const uint8_t frame[kSize * kSize * 3 / 2];
    CountingStream output = {
        .stream = {.request = request, .confirm = confirm, .usable_bytes = usable_bytes, .auxinfo = auxinfo}};
    trelVideoSettings settings;
    trelVideoDefaults(&settings, TREL_PRESET_BASELINE, TREL_PAL);
    settings.def_horizontal_size = settings.def_vertical_size = kSize;

    trelVideoInstance* encoder = trelVideoNew(get_rc, &settings);
    const int failed = trelVideoInit(encoder, &output.stream, 0, NULL) ||
                       trelVideoPutFrame(encoder, frame, kSize, kSize, kSize, TREL_FOURCC_I420, 0, NULL) ||
                       trelVideoDone(encoder, 0);
    trelVideoFree(encoder);
    return failed ? -1 : output.bytes;
}

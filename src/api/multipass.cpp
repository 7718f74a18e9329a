#include "api/multipass.h"

#include <cstdio>
#include <limits>
#include <new>

#include "api/instance.h"
#include "api/output_stream.h"
#include "platform/file.h"

namespace trelvideo {
namespace {

constexpr const char* kStatisticsFile = "avcstat.log";  // in the current directory

void announce_pass(const trelVideoInstance& instance) {
    const bool second = instance.settings->Pass == kSecondPass;
    instance.host.inf_printf(second ? "H.264/AVC: encoder pass ..." : "H.264/AVC: analyzer pass ...");
}

void start_pass(trelVideoInstance& instance, OutputStream& meta_stream, CodingPass pass) {
    instance.settings->Pass = pass;
    send_auxinfo(meta_stream, TREL_META_RESET);
    send_auxinfo(meta_stream, TREL_META_OPEN_WRITE);
}

// False when the host holds none.
bool fetch_statistics(trelVideoInstance& instance, OutputStream& meta_stream) {
    std::uint32_t size = 0;
    if (send_auxinfo(meta_stream, TREL_META_OPEN_READ) == 0) send_auxinfo(meta_stream, TREL_META_GET_SIZE, &size);
    if (size == 0) return false;
    if (size > std::numeric_limits<std::int32_t>::max()) throw std::bad_alloc();  // more than auxinfo can be asked for

    AlignedBuffer<std::uint8_t>& data = instance.multipass.stats_data;
    data = AlignedBuffer<std::uint8_t>(size);
    instance.settings->StatsData = data.data();
    instance.settings->StatsDataSize = size;
    send_auxinfo(meta_stream, TREL_META_READ, data.data(), size);
    send_auxinfo(meta_stream, TREL_META_CLOSE);
    return true;
}

// The engine must forget the buffers too, because the next session starts from its settings.
void forget_meta_stream(trelVideoInstance& instance) {
    EncoderSettings& settings = *instance.settings;
    PictureSize size;
    instance.engine->get_settings(&settings, &size);
    settings.StatsData = nullptr;
    settings.StatsDataSize = 0;
    settings.StatsRecordBuffer = nullptr;
    settings.StatsRecordSizeRef = nullptr;
    instance.engine->set_settings(&settings, &size);
    instance.multipass = {};
}

}  // namespace

void use_meta_stream(trelVideoInstance& instance, OutputStream& meta_stream, std::uint32_t mode) {
    if (mode == TREL_INIT_FIRST_PASS) {
        start_pass(instance, meta_stream, kAnalysisPass);
        announce_pass(instance);
    } else if (mode == TREL_INIT_SECOND_PASS && fetch_statistics(instance, meta_stream)) {
        start_pass(instance, meta_stream, kSecondPass);
        announce_pass(instance);
    } else if (mode == TREL_INIT_SECOND_PASS) {
        instance.host.err_printf("H.264/AVC Error: No meta data found for multipass. Starting analyzer pass ...");
        start_pass(instance, meta_stream, kAnalysisPass);
    }
    Multipass& multipass = instance.multipass;
    multipass.meta_stream = &meta_stream;
    multipass.meta_record_size = 0;
    instance.settings->StatsRecordBuffer = multipass.meta_record.data();
    instance.settings->StatsRecordSizeRef = &multipass.meta_record_size;
}

void use_statistics_file(trelVideoInstance& instance) {
    instance.settings->StatFile = kStatisticsFile;
    instance.settings->Pass = open_file(kStatisticsFile, "rb") ? kSecondPass : kAnalysisPass;
    announce_pass(instance);
}

void send_meta_record(Multipass& multipass) {
    if (!multipass.meta_stream) return;
    send_auxinfo(*multipass.meta_stream, TREL_META_WRITE, multipass.meta_record.data(), multipass.meta_record_size);
}

void close_multipass(trelVideoInstance& instance) {
    const EncoderSettings& settings = *instance.settings;
    const bool second_pass = settings.Pass == kSecondPass;
    if (second_pass && !settings.StatFile.empty()) std::remove(settings.StatFile.c_str());

    OutputStream* meta_stream = instance.multipass.meta_stream;
    if (!meta_stream) return;
    send_auxinfo(*meta_stream, TREL_META_CLOSE);
    if (!second_pass) return;
    send_auxinfo(*meta_stream, TREL_META_DISCARD);
    meta_stream->done(meta_stream, 1);
    forget_meta_stream(instance);
}

}  // namespace trelvideo

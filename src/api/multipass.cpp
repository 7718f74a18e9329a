/*
 * Moves the statistics of two-pass coding between the engine and either the host's meta-data
 * stream or a local file. Before a session, one of the two use functions chooses the pass and sets
 * the engine's settings accordingly. Once the engine runs, open_multipass prepares the stream,
 * send_meta_record passes on the record of each picture, and close_multipass ends the pass. The
 * settings hold raw pointers into the instance's Multipass, so its buffers must stay in place
 * while the engine uses them.
 */
#include "api/multipass.h"

#include <cstdio>
#include <limits>
#include <new>
#include <utility>

#include "api/instance.h"
#include "api/output_stream.h"
#include "platform/file.h"

namespace trelvideo {
namespace {

constexpr const char* kStatisticsFile = "avcstat.log";  // in the current directory

const char* pass_message(int pass) {
    return pass == kSecondPass ? "H.264/AVC: encoder pass ..." : "H.264/AVC: analyzer pass ...";
}

// The message is only stored here. open_multipass prints it, so a session that fails to start
// announces no pass.
void choose_pass(trelVideoInstance& instance, CodingPass pass) {
    instance.settings->Pass = pass;
    instance.multipass.announcement = pass_message(pass);
}

// 0 when the host holds none.
std::uint32_t open_statistics(OutputStream& meta_stream) {
    std::uint32_t size = 0;
    // The size stays 0 when the stream cannot be opened, which the caller treats as having no
    // statistics.
    if (send_auxinfo(meta_stream, TREL_META_OPEN_READ) == 0) send_auxinfo(meta_stream, TREL_META_GET_SIZE, &size);
    return size;
}

// False when they do not fit in memory, or are more than auxinfo can be asked for.
bool read_statistics(trelVideoInstance& instance, OutputStream& meta_stream, std::uint32_t size) {
    // send_auxinfo narrows the size to a signed 32-bit number, so 0x80000000 would reach the host
    // as a negative one.
    if (size > std::numeric_limits<std::int32_t>::max()) return false;
    AlignedBuffer<std::uint8_t>& data = instance.multipass.stats_data;
    try {
        // The new buffer is allocated before the old one is replaced, so on failure StatsData does
        // not dangle. Catching the exception here also lets the caller close the stream.
        data = AlignedBuffer<std::uint8_t>(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    instance.settings->StatsData = data.data();
    instance.settings->StatsDataSize = size;
    send_auxinfo(meta_stream, TREL_META_READ, data.data(), size);
    return true;
}

bool choose_second_pass(trelVideoInstance& instance, OutputStream& meta_stream) {
    const std::uint32_t size = open_statistics(meta_stream);
    if (size == 0) {
        instance.host.err_printf("H.264/AVC Error: No meta data found for multipass. Starting analyzer pass ...");
        // The session goes on as a first pass instead of failing. choose_pass is not used, because
        // the error text has already named the pass.
        instance.settings->Pass = kAnalysisPass;
        return true;
    }
    const bool read = read_statistics(instance, meta_stream, size);
    // The stream is closed whether or not the statistics could be read.
    send_auxinfo(meta_stream, TREL_META_CLOSE);
    if (read) choose_pass(instance, kSecondPass);
    return read;
}

// The engine must forget where the records went too, because the next session starts from its settings. The
// statistics stay until others replace them: a later session that keeps the second pass codes by them again.
void forget_meta_stream(trelVideoInstance& instance) {
    EncoderSettings& settings = *instance.settings;
    PictureSize size;
    // The engine's current settings are fetched first, so that setting them again changes nothing
    // but the two record pointers.
    instance.engine->get_settings(&settings, &size);
    settings.StatsRecordBuffer = nullptr;
    settings.StatsRecordSizeRef = nullptr;
    instance.engine->set_settings(&settings, &size);
    instance.multipass.meta_stream = nullptr;
}

}  // namespace

bool use_meta_stream(trelVideoInstance& instance, OutputStream& meta_stream, std::uint32_t mode) {
    if (const char* missing = missing_meta_function(meta_stream)) {
        instance.host.err_printf("H.264/AVC Error: The meta data stream lacks its %s function.", missing);
        return false;
    }
    // Any other mode leaves the pass as it stands in the settings, and below it leaves reset_due
    // false.
    if (mode == TREL_INIT_FIRST_PASS) choose_pass(instance, kAnalysisPass);
    if (mode == TREL_INIT_SECOND_PASS && !choose_second_pass(instance, meta_stream)) return false;

    Multipass& multipass = instance.multipass;
    multipass.meta_stream = &meta_stream;
    multipass.reset_due = mode == TREL_INIT_FIRST_PASS || mode == TREL_INIT_SECOND_PASS;
    multipass.meta_record_size = 0;
    instance.settings->StatsRecordBuffer = multipass.meta_record.data();
    instance.settings->StatsRecordSizeRef = &multipass.meta_record_size;
    return true;
}

// The file takes the place of statistics that an earlier second pass read from the meta-data stream.
void use_statistics_file(trelVideoInstance& instance) {
    instance.settings->StatsData = nullptr;
    instance.settings->StatsDataSize = 0;
    instance.settings->StatFile = kStatisticsFile;
    // The file's presence decides. The first session finds none and analyses, the next finds the
    // file and encodes, and close_multipass then removes it, so the one after analyses again.
    instance.settings->Pass = open_file(kStatisticsFile, "rb") ? kSecondPass : kAnalysisPass;
    instance.host.inf_printf(pass_message(instance.settings->Pass));
}

void open_multipass(trelVideoInstance& instance) {
    Multipass& multipass = instance.multipass;
    // The flag is cleared as it is read, so the stream is reset once for each pass that the host
    // asks for.
    if (!std::exchange(multipass.reset_due, false)) return;
    send_auxinfo(*multipass.meta_stream, TREL_META_RESET);
    send_auxinfo(*multipass.meta_stream, TREL_META_OPEN_WRITE);
    if (multipass.announcement) instance.host.inf_printf(std::exchange(multipass.announcement, nullptr));
}

// The engine has written the record and its size through the pointers in its settings. The next
// picture overwrites both, so this must be called before then.
void send_meta_record(Multipass& multipass) {
    if (!multipass.meta_stream) return;
    send_auxinfo(*multipass.meta_stream, TREL_META_WRITE, multipass.meta_record.data(), multipass.meta_record_size);
}

void close_multipass(trelVideoInstance& instance) {
    const EncoderSettings& settings = *instance.settings;
    const bool second_pass = settings.Pass == kSecondPass;
    // Only a second pass removes the file; after an analysis pass it is the input of the next
    // session.
    if (second_pass && !settings.StatFile.empty()) std::remove(settings.StatFile.c_str());

    OutputStream* meta_stream = instance.multipass.meta_stream;
    if (!meta_stream) return;
    send_auxinfo(*meta_stream, TREL_META_CLOSE);
    // After an analysis pass the host must keep the statistics, so the stream is neither discarded
    // nor finished.
    if (!second_pass) return;
    send_auxinfo(*meta_stream, TREL_META_DISCARD);
    meta_stream->done(meta_stream, 1);
    forget_meta_stream(instance);
}

}  // namespace trelvideo

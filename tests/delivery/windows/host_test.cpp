// A Windows host that knows the library only by its file name and ordinals.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "support/access_units.h"
#include "support/clip.h"
#include "support/messages.h"
#include "support/packing.h"

namespace trelvideo::test {
namespace {

using testing::Contains;
using testing::Not;
using testing::StartsWith;

constexpr int kWidth = 96;
constexpr int kHeight = 64;
constexpr int kFrames = 10;

// Members are initialised in the order of declaration, so module_ must stay ahead of the pointers
// that find() fetches from it. Those pointers are valid only until the destructor unloads the
// module.
class Library {
public:
    ~Library() { FreeLibrary(module_); }

private:
    template <class Function>
    Function* find(int ordinal) const {
        // MAKEINTRESOURCEA passes the ordinal in place of a name, so the export is looked up by
        // number alone.
        const auto address = reinterpret_cast<trelFunction>(GetProcAddress(module_, MAKEINTRESOURCEA(ordinal)));
        if (!address) throw std::runtime_error("the library or one of its ordinals is missing");
        return reinterpret_cast<Function*>(address);
    }

    HMODULE module_ = LoadLibraryA("trelvideo.dll");

public:
    // decltype takes only the declared type and needs no import; the ordinal is what binds, so
    // renumbering the exports breaks this host.
    decltype(&trelVideoFree) free = find<decltype(trelVideoFree)>(1);
    decltype(&trelVideoDefaults) defaults = find<decltype(trelVideoDefaults)>(2);
    decltype(&trelVideoNew) create = find<decltype(trelVideoNew)>(4);
    decltype(&trelVideoInit) init = find<decltype(trelVideoInit)>(5);
    decltype(&trelVideoDone) done = find<decltype(trelVideoDone)>(6);
    decltype(&trelVideoPutFrame) put_frame = find<decltype(trelVideoPutFrame)>(7);
};

// A value in the library's section of win.ini, for as long as it exists.
class ProfileValue {
public:
    // A null value removes the key, as in the destructor. Only the pointer is kept, so the key
    // must outlive the object, as a literal does.
    ProfileValue(const char* key, const char* value) : key_(key) {
        EXPECT_TRUE(WriteProfileStringA("KESTAN", key, value));
    }
    ~ProfileValue() { WriteProfileStringA("KESTAN", key_, nullptr); }

private:
    const char* key_;
};

// Without a trace printer, the traces that win.ini lets through come as reports.
trelFunction resources_without_traces(const char* name) {
    return std::string_view(name) == "dbg_printf" ? nullptr : logging_resources(name);
}

// Loads the library, encodes a clip with a scene cut, and unloads it.
std::vector<AccessUnit> encode_by_ordinal() {
    // Declared first and so destroyed last: the instance is freed and the stream is read before
    // the module goes.
    const Library library;
    trelVideoSettings settings;
    library.defaults(&settings, TREL_PRESET_MAIN, TREL_PAL);
    settings.def_horizontal_size = kWidth;
    settings.def_vertical_size = kHeight;

    CollectingStream stream;
    trelVideoInstance* instance = library.create(resources_without_traces, &settings);
    EXPECT_EQ(library.init(instance, &stream, 0, nullptr), TREL_OK);
    for (const Frame& frame : make_clip(Content::Cut, kWidth, kHeight, kFrames)) {
        const PackedFrame packed = pack_frame(frame);
        EXPECT_EQ(library.put_frame(instance, packed.pixels(), kWidth, kWidth, kHeight, packed.fourcc, 0, nullptr),
                  TREL_OK);
    }
    EXPECT_EQ(library.done(instance, 0), TREL_OK);
    library.free(instance);
    return access_units(stream);
}

std::vector<std::string> reports_with_trace(const char* level) {
    // Written before the library is loaded, and removed only after the lines have been collected.
    const ProfileValue trace("Trace", level);
    const MessageLog log;
    encode_by_ordinal();
    return log.lines(Printer::Report);
}

// level_idc follows profile_idc and the constraint flags in the first sequence parameter set.
int level_with_display_settings(const char* value) {
    const ProfileValue display_settings("DisplaySettings", value);
    const Bytes unit = encode_by_ordinal().at(0).bytes;
    const Bytes start = {0, 0, 1, 0x67};
    // For 00 00 01 67 4D 40 1F at offset i the index is i + 4 + 2, past the start code, the NAL
    // header, profile_idc and the flags, and yields 0x1F = 31. Without a match the index lies
    // beyond the end and at() throws.
    return unit.at(std::search(unit.begin(), unit.end(), start.begin(), start.end()) - unit.begin() + start.size() + 2);
}

TEST(WindowsHost, EncodesByOrdinalAndUnloadsTheLibrary) {
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(in_display_order(encode_by_ordinal()).size(), kFrames);
        // A null handle shows that no reference to the module is left; the next round then has to
        // load it afresh.
        EXPECT_EQ(GetModuleHandleA("trelvideo.dll"), nullptr);
    }
}

TEST(WindowsHost, GetsTheTracesThatWinIniAsksFor) {
    const auto life_cycle = Contains("H.264/AVC: Creating new encoder instance ...");
    const auto timing = Contains(StartsWith("H.264/AVC: DTS = "));
    EXPECT_THAT(reports_with_trace(nullptr), Not(life_cycle));
    EXPECT_THAT(reports_with_trace("1"), testing::AllOf(life_cycle, Not(timing)));
    EXPECT_THAT(reports_with_trace("4"), testing::AllOf(life_cycle, timing));
}

TEST(WindowsHost, GetsTheSettingsOfTheDialogWhenWinIniAsksForIt) {
    EXPECT_EQ(level_with_display_settings("0"), 31);
    EXPECT_EQ(level_with_display_settings("1"), 32);
    EXPECT_EQ(GetModuleHandleA("vixpelidor.dll"), nullptr);
}

}  // namespace
}  // namespace trelvideo::test

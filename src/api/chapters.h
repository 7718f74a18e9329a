#pragma once

#include <cstdint>

#include "trelvideo/records.h"

namespace trelvideo {

inline constexpr int kNoChapterAhead = -1;

// 0 when `frame` is a mark, else the distance to the nearest later one. The list may be null and need not be sorted.
inline int frames_to_next_mark(const ChapterMark* list, std::uint32_t frame) {
    int nearest = kNoChapterAhead;
    for (const ChapterMark* mark = list; mark && mark->frame != TREL_CHAPTERS_END; ++mark) {
        const auto distance = static_cast<std::int32_t>(mark->frame - frame);
        if (distance >= 0 && (nearest == kNoChapterAhead || distance < nearest)) nearest = distance;
    }
    return nearest;
}

}  // namespace trelvideo

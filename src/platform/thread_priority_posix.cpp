#include "platform/thread_priority.h"

namespace trelvideo {

int RaisedPriority::raise() {
    return 0;
}

void RaisedPriority::restore(int /*priority*/) {}

}  // namespace trelvideo

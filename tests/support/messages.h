#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "trelvideo/trelvideo.h"

namespace trelvideo::test {

enum class Printer { Error, Warning, Report, Trace };

// A resource function whose printers write to every MessageLog that exists, and nowhere else.
trelFunction logging_resources(const char* name);

// The messages of all instances during its lifetime. Any thread may print meanwhile.
class MessageLog {
public:
    MessageLog();
    ~MessageLog();

    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    // What one printer got, in order; of the traces only those up to `max_level`.
    std::vector<std::string> lines(Printer printer,
                                   std::uint32_t max_level = std::numeric_limits<std::uint32_t>::max()) const;

    struct Message {
        Printer printer;
        std::uint32_t level;
        std::string text;
    };

private:
    std::vector<Message> messages_;
};

}  // namespace trelvideo::test

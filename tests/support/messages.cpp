/*
 * Collects what the library prints into the MessageLog objects alive at that moment.
 * logging_resources maps a resource name to a printer; the printer formats its arguments and
 * appends the text, under one mutex, to every log in a shared list. A log enters its address in
 * that list when constructed and takes it out when destroyed, so it sees only messages printed in
 * between.
 */
#include "support/messages.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string_view>

namespace trelvideo::test {
namespace {

// A printer is given no context, so the logs are found here. The mutex guards the list and the logs in it.
std::mutex logs_mutex;
std::vector<std::vector<MessageLog::Message>*> logs;

// Formatting happens before the lock is taken, so other printers wait only for the appending. Text
// beyond 1023 characters is cut, since the array also holds the terminating zero.
void log_message(Printer printer, std::uint32_t level, const char* format, std::va_list arguments) {
    std::array<char, 1024> text{};
    std::vsnprintf(text.data(), text.size(), format, arguments);
    const std::lock_guard lock(logs_mutex);
    for (auto* log : logs) log->push_back({printer, level, text.data()});
}

// These printers get no level, so they record 0, which passes any max_level in lines().
template <Printer kPrinter>
void print(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    log_message(kPrinter, 0, format, arguments);
    va_end(arguments);
}

void trace(trelVideoInstance*, std::uint32_t level, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    log_message(Printer::Trace, level, format, arguments);
    va_end(arguments);
}

}  // namespace

trelFunction logging_resources(const char* name) {
    const std::string_view wanted = name;
    if (wanted == "err_printf") return reinterpret_cast<trelFunction>(&print<Printer::Error>);
    if (wanted == "wrn_printf") return reinterpret_cast<trelFunction>(&print<Printer::Warning>);
    if (wanted == "inf_printf") return reinterpret_cast<trelFunction>(&print<Printer::Report>);
    if (wanted == "dbg_printf") return reinterpret_cast<trelFunction>(&trace);
    return nullptr;
}

MessageLog::MessageLog() {
    const std::lock_guard lock(logs_mutex);
    logs.push_back(&messages_);
}

MessageLog::~MessageLog() {
    const std::lock_guard lock(logs_mutex);
    // The address must leave the list before messages_ is destroyed, or a printer on another
    // thread would append to a dead vector.
    std::erase(logs, &messages_);
}

std::vector<std::string> MessageLog::lines(Printer printer, std::uint32_t max_level) const {
    const std::lock_guard lock(logs_mutex);
    std::vector<std::string> texts;
    for (const Message& message : messages_) {
        if (message.printer == printer && message.level <= max_level) texts.push_back(message.text);
    }
    return texts;
}

}  // namespace trelvideo::test

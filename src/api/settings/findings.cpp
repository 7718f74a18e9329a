/*
 * Prints the messages of a settings check through printers that the host supplies by name, and
 * turns the number of errors into the result of the check.
 */
#include "api/settings/findings.h"

#include <cstdarg>
#include <cstdio>

namespace trelvideo {
namespace {

// A line of its own for each message.
void validation_fallback_printer(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::putchar('\n');
}

trelPrinter fetch_printer(trelGetResource get_rc, const char* name) {
    // A missing get_rc and a name that it does not know both lead to the fallback, so the printers
    // are never null.
    const trelFunction printer = get_rc != nullptr ? get_rc(name) : nullptr;
    return printer != nullptr ? reinterpret_cast<trelPrinter>(printer) : validation_fallback_printer;
}

}  // namespace

Findings::Findings(trelGetResource get_rc, bool fix_mode)
    : print_error_(fetch_printer(get_rc, "err_printf")),
      print_warning_(fetch_printer(get_rc, "wrn_printf")),
      print_report_(fetch_printer(get_rc, "inf_printf")),
      fix_mode_(fix_mode) {}

// Without errors it prints nothing. With three, say, it reports the count, and fix mode decides
// between failed and adjusted.
int Findings::conclude() const {
    if (error_count_ == 0) return TREL_CHECK_PASSED;
    print_error_("C001:H.264 Validation Check: %d error(s) found.", error_count_);
    if (!fix_mode_) return TREL_CHECK_FAILED;
    print_report_("C002:H.264 Validation Check: parameters have been adjusted.");
    return TREL_CHECK_ADJUSTED;
}

}  // namespace trelvideo

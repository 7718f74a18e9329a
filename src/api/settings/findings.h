#pragma once

#include "trelvideo/trelvideo.h"

namespace trelvideo {

// Prints and counts what one validation finds. Formats and arguments are those of printf.
class Findings {
public:
    Findings(trelGetResource get_rc, bool fix_mode);

    // Reports an error, and tells whether the caller is to repair it.
    template <class... Arguments>
    bool error(const char* format, Arguments... arguments) {
        print_error_(format, arguments...);
        ++error_count_;
        return fix_mode_;
    }

    template <class... Arguments>
    void warning(const char* format, Arguments... arguments) const {
        print_warning_(format, arguments...);
    }

    // Whether what is reported is repaired.
    bool repairs() const { return fix_mode_; }

    // Prints the summary, if there is anything to sum up, and gives the TREL_CHECK_* result.
    int conclude() const;

private:
    trelPrinter print_error_;
    trelPrinter print_warning_;
    trelPrinter print_report_;
    bool fix_mode_;
    int error_count_ = 0;
};

}  // namespace trelvideo

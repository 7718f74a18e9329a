// Takes the place of the library's own function. Starting a thread for each processor of a large machine would take
// longer than all the coding that an input asks for.

#include "platform/processors.h"

int trelvideo::processor_count() {
    return 2;
}

#pragma once

// TRELVIDEO_ADDRESS_SANITIZER is 1 where the address sanitizer instruments this file: gcc tells it with
// __SANITIZE_ADDRESS__, clang only through __has_feature(address_sanitizer).
#if defined(__SANITIZE_ADDRESS__)
#define TRELVIDEO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRELVIDEO_ADDRESS_SANITIZER 1
#endif
#endif

#ifndef TRELVIDEO_ADDRESS_SANITIZER
#define TRELVIDEO_ADDRESS_SANITIZER 0
#endif

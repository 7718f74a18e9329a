/*
 * Asks the processor for its features through cpuid and turns them into the flag bits by which
 * kernels are chosen, less those outside the caller's mask. Without the feature leaf the result is
 * 0; without the extended leaf the flags from the basic one still stand.
 */
#include "kernels/cpu.h"

#include <cpuid.h>

#include <optional>

namespace trelvideo {
namespace {

constexpr unsigned kVendorLeaf = 0;
constexpr unsigned kFeatureLeaf = 1;
constexpr unsigned kExtendedFeatureLeaf = 0x80000001;

struct CpuidResult {
    unsigned eax, ebx, ecx, edx;
};

// Nothing when the processor lacks the leaf or the instruction itself.
std::optional<CpuidResult> cpuid_query(unsigned leaf) {
    CpuidResult result{};
    if (!__get_cpuid(leaf, &result.eax, &result.ebx, &result.ecx, &result.edx)) return std::nullopt;
    return result;
}

bool is_amd() {
    const auto vendor = cpuid_query(kVendorLeaf);
    return vendor && vendor->ebx == signature_AMD_ebx && vendor->edx == signature_AMD_edx &&
           vendor->ecx == signature_AMD_ecx;
}

}  // namespace

CpuFlags cpu_detect(CpuFlags mask) {
    const auto features = cpuid_query(kFeatureLeaf);
    if (!features) return 0;

    CpuFlags flags = 0;
    if (features->edx & bit_MMX) flags |= kCpuMmx;
    // SSE brings the integer instructions on MMX registers with it, so one bit sets both flags.
    if (features->edx & bit_SSE) flags |= kCpuSse | kCpuIntegerSse;
    if (features->edx & bit_SSE2) flags |= kCpuSse2;
    if (const auto extended = cpuid_query(kExtendedFeatureLeaf)) {
        if (extended->edx & bit_3DNOW) flags |= kCpu3dNow;
        // AMD processors can have those integer instructions without SSE, and report them in this
        // bit.
        if ((extended->edx & bit_MMXEXT) && is_amd()) flags |= kCpuIntegerSse;
    }
    return flags & mask;
}

}  // namespace trelvideo

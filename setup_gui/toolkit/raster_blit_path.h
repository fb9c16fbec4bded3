// Which GUI_ROP_BLEND row kernel Blit uses: the widest the processor can run, chosen once when
// the toolkit starts from the processor's feature report. Every kernel gives the same bytes.
#pragma once

#include "uefi/uefi_base.h"

namespace setup_gui {

enum GUI_BLEND_PATH : UINT32 {
  GUI_BLEND_PATH_SSE2 = 0,   // every x86-64 processor
  GUI_BLEND_PATH_SSE41 = 1,  // SSSE3 and SSE4.1
  GUI_BLEND_PATH_AVX2 = 2,   // AVX2, with the AVX register state enabled
};
inline constexpr UINT32 GUI_BLEND_PATH_COUNT = 3;

// CPUID feature bits and the XCR0 state bits the choice reads.
inline constexpr UINT32 CPUID_1_ECX_SSSE3 = 1u << 9;
inline constexpr UINT32 CPUID_1_ECX_SSE41 = 1u << 19;
inline constexpr UINT32 CPUID_1_ECX_OSXSAVE = 1u << 27;
inline constexpr UINT32 CPUID_1_ECX_AVX = 1u << 28;
inline constexpr UINT32 CPUID_7_EBX_AVX2 = 1u << 5;
inline constexpr UINT64 XCR0_SSE_AVX_STATE = (1u << 1) | (1u << 2);

// The widest path for CPUID leaf 1 ECX, leaf 7 (subleaf 0) EBX (0 when the processor has no
// leaf 7) and XCR0 (0 when OSXSAVE is clear).
GUI_BLEND_PATH ChooseBlendPath(UINT32 Leaf1Ecx, UINT32 Leaf7Ebx, UINT64 Xcr0);
// Reads the processor's feature report (CPUID, and XGETBV when OSXSAVE is set) and uses the
// widest path it can run. Returns that path.
GUI_BLEND_PATH SelectBlendPath();
// Uses Path from now on (tests and measurements force each one). EFI_SUCCESS;
// EFI_INVALID_PARAMETER for a value that names no path (the path in use stays).
EFI_STATUS SetBlendPath(GUI_BLEND_PATH Path);
// The path in use: SSE2 until SelectBlendPath or SetBlendPath.
GUI_BLEND_PATH GetBlendPath();
// "SSE2", "SSE4.1", "AVX2"; "?" for a value that names no path.
const CHAR8 *BlendPathName(GUI_BLEND_PATH Path);

}  // namespace setup_gui

// The window icon's PNG, assembled into the executable's read-only data.
#include "main/icon_data.hpp"

#ifdef _WIN32
#define TROVIK_RODATA_SECTION ".section .rdata,\"dr\"\n"
#else
#define TROVIK_RODATA_SECTION ".section .rodata\n"
#endif

// .incbin takes in the whole PNG at assembly time, aligned to 16 bytes, between two global labels.
// .previous switches back to the prior section, so code that follows is not placed in read-only
// data.
asm(TROVIK_RODATA_SECTION
    ".balign 16\n"
    ".globl trovik_icon_png\n"
    "trovik_icon_png:\n"
    ".incbin \"" TROVIK_SOURCE_DIR "/assets/trovik.png\"\n"
    ".globl trovik_icon_png_end\n"
    "trovik_icon_png_end:\n"
    ".previous\n");

// C linkage keeps these names identical to the unmangled assembler labels.
extern "C" const unsigned char trovik_icon_png[];
extern "C" const unsigned char trovik_icon_png_end[];

namespace trovik::main {

std::span<const std::uint8_t> icon_png() {
    // The byte count is the distance between the end label and the start label.
    return {trovik_icon_png, static_cast<std::size_t>(trovik_icon_png_end - trovik_icon_png)};
}

}  // namespace trovik::main

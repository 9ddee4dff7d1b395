// The string-table script compiler's reader on arbitrary scripts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "reflash/res/RcStringScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The explicit size keeps zero bytes inside the script.
    const std::string script(reinterpret_cast<const char*>(data), size);
    korres::RcStringScript reader;
    reader.Parse(script, "fuzz.rc");
    std::string literal;
    std::size_t consumed = 0;
    // A literal may end exactly at the script's end, so only a count beyond it traps.
    if (korres::DecodeRcLiteral(script, literal, consumed) && consumed > script.size())
        __builtin_trap();
    return 0;
}

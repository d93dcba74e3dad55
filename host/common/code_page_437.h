// The glyphs the old PC display showed for each byte (code page 437), as
// Unicode code points. Every one lies in the Basic Multilingual Plane, so it
// is one UTF-16 unit; NUL shows as a blank.
#pragma once

#include <cstdint>

namespace quorvel::host {

char16_t code_page_437_glyph(std::uint8_t byte);

}  // namespace quorvel::host

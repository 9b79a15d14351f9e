// The system's own ANSI code pages, as tables made from what the system answers
// (tools/codepages/make-tables.py): conversions agree with it byte for byte.
#pragma once

#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace detail {

// One code page's table as the build embeds it.
struct NlsBlob {
    UINT codePage;
    const unsigned char* data;
    std::size_t size;
};
extern const NlsBlob kNlsBlobs[];
extern const std::size_t kNlsBlobCount;

class NlsTable {
public:
    // The table of that code page, or null when there is none. Tables live as long as the
    // process and are safe to use from any thread.
    static const NlsTable* Find(UINT codePage);

    // Appends the bytes of one UTF-16 code unit; false when the code page has neither the
    // character nor a best fit for it (nothing is appended). Without best fit, only characters
    // that come back from the bytes unchanged are taken.
    bool Encode(char16_t c, bool bestFit, std::string& out) const;
    // Decodes the character that starts at bytes[0] (length > 0 bytes left): appends its units
    // and returns the bytes it took. A lead byte at the end, or before a NUL, stands alone.
    int Decode(const unsigned char* bytes, int length, std::u16string& out) const;
    // False when the bytes hold what the system takes as invalid: a lead byte without its trail,
    // bytes that only decode to the default character, a single byte that decodes to a
    // private-use character.
    bool Valid(const unsigned char* bytes, int length) const;

    explicit NlsTable(const NlsBlob& blob);

private:
    static constexpr std::uint16_t kNone = 0xFFFF;
    std::uint16_t m_single[256] = {};
    unsigned char m_leadRow[256] = {};
    std::unique_ptr<std::uint16_t[]> m_pairs;   // [lead row][trail]
    std::unique_ptr<std::uint16_t[]> m_toBytes; // [code point]: byte, lead << 8 | trail, kNone
    // What unknown bytes decode to: the question mark, or a double-byte page's own.
    char16_t m_defaultChar = u'?';
};

} // namespace detail

/*
 * Converts between UTF-16 and the bytes of a code page through tables unpacked from blobs embedded
 * in the program. Find builds a page's table on first request and keeps it; the constructor checks
 * the blob, reads the decoding tables and derives the encoding table from them. Decode and Valid
 * use a lead byte's row to tell pairs from single bytes, while Encode looks up the derived table
 * and, without best fit, checks its answer through Decode. After construction a table is only
 * read.
 */
#include "platform/posix/NlsTable.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace detail {
namespace {

// Blobs hold 16-bit values low byte first: 0x40 0x81 reads as 0x8140.
std::uint16_t Word(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

} // namespace

const NlsTable* NlsTable::Find(UINT codePage) {
    static std::mutex lock;
    static std::unordered_map<UINT, std::unique_ptr<NlsTable>> tables;
    // Held through the build too, so two threads asking for one page at once make one table.
    const std::lock_guard<std::mutex> guard(lock);
    auto found = tables.find(codePage);
    if (found != tables.end()) {
        return found->second.get();
    }
    for (std::size_t i = 0; i < kNlsBlobCount; ++i) {
        if (kNlsBlobs[i].codePage == codePage) {
            // The map owns tables by pointer, so those handed out earlier stay valid when it
            // grows. A constructor that throws leaves no entry.
            return tables.emplace(codePage, std::make_unique<NlsTable>(kNlsBlobs[i]))
                .first->second.get();
        }
    }
    return nullptr;
}

NlsTable::NlsTable(const NlsBlob& blob) {
    const unsigned char* p = blob.data;
    constexpr std::size_t kHeader = 12;
    if (blob.size < kHeader + 256 * 3 || std::memcmp(p, "PNLS", 4) != 0) {
        throw std::runtime_error("broken code page table");
    }
    const std::size_t leads = Word(p + 8);
    const std::size_t extras = Word(p + 10);
    // Must match exactly, since the reads below check no bounds: 2 lead rows and 3 extras need 12
    // + 768 + 1024 + 12 = 1816 bytes.
    if (blob.size != kHeader + 256 * 3 + leads * 512 + extras * 4) {
        throw std::runtime_error("broken code page table");
    }
    p += kHeader;
    for (int b = 0; b < 256; ++b, p += 2) {
        m_single[b] = Word(p);
    }
    // 0 marks a byte that starts no pair; other values are row numbers counted from 1, hence the -
    // 1 at each lookup.
    std::memcpy(m_leadRow, p, 256);
    p += 256;
    m_pairs = std::make_unique<std::uint16_t[]>(leads * 256 + 1);
    for (std::size_t i = 0; i < leads * 256; ++i, p += 2) {
        m_pairs[i] = Word(p);
    }

    // Each character's bytes: the first byte or pair that decodes to it, unless listed apart.
    m_toBytes = std::make_unique<std::uint16_t[]>(0x10000);
    std::fill(m_toBytes.get(), m_toBytes.get() + 0x10000, kNone);
    // Bytes below 0x80 are left out because Encode passes ASCII through without this table.
    for (int b = 0x80; b < 256; ++b) {
        if (m_leadRow[b] == 0 && m_toBytes[m_single[b]] == kNone) {
            m_toBytes[m_single[b]] = static_cast<std::uint16_t>(b);
        }
    }
    for (int lead = 0; lead < 256; ++lead) {
        if (m_leadRow[lead] == 0) {
            continue;
        }
        const std::uint16_t* row = &m_pairs[(m_leadRow[lead] - 1) * 256u];
        // Trail 0 is skipped: Decode never joins a NUL to a lead byte, so such a pair would not
        // come back.
        for (int trail = 1; trail < 256; ++trail) {
            if (m_toBytes[row[trail]] == kNone) {
                m_toBytes[row[trail]] = static_cast<std::uint16_t>(lead << 8 | trail);
            }
        }
    }
    for (std::size_t i = 0; i < extras; ++i, p += 4) {
        m_toBytes[Word(p)] = Word(p + 2);
    }

    // A double-byte page decodes the pairs it lacks to its default character, which is thus
    // the most frequent character of its pair rows.
    if (leads > 0) {
        std::unordered_map<std::uint16_t, std::size_t> counts;
        for (std::size_t i = 0; i < leads * 256; ++i) {
            ++counts[m_pairs[i]];
        }
        m_defaultChar = static_cast<char16_t>(
            std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first);
    }
}

bool NlsTable::Encode(char16_t c, bool bestFit, std::string& out) const {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        return true;
    }
    const std::uint16_t bytes = m_toBytes[c];
    if (bytes == kNone) {
        return false;
    }
    char encoded[2];
    const int count = bytes > 0xFF ? 2 : 1;
    encoded[0] = static_cast<char>(count == 2 ? bytes >> 8 : bytes);
    encoded[1] = static_cast<char>(bytes & 0xFF);
    if (!bestFit) {
        // A best-fit entry decodes to a character other than c, so decoding the bytes again
        // exposes it.
        std::u16string back;
        Decode(reinterpret_cast<const unsigned char*>(encoded), count, back);
        if (back.size() != 1 || back[0] != c) {
            return false;
        }
    }
    out.append(encoded, static_cast<std::size_t>(count));
    return true;
}

int NlsTable::Decode(const unsigned char* bytes, int length, std::u16string& out) const {
    const unsigned char b = bytes[0];
    if (m_leadRow[b] != 0 && length > 1 && bytes[1] != 0) {
        out.push_back(static_cast<char16_t>(m_pairs[(m_leadRow[b] - 1) * 256u + bytes[1]]));
        return 2;
    }
    out.push_back(static_cast<char16_t>(m_single[b]));
    return 1;
}

bool NlsTable::Valid(const unsigned char* bytes, int length) const {
    // The default character's own encoding is valid. ASCII needs its own case, as m_toBytes may
    // hold a pair for it: with '?' the byte 0x3F passes, while a pair decoding to '?' is refused.
    const std::uint16_t ownBytes = m_defaultChar < 0x80 ? m_defaultChar : m_toBytes[m_defaultChar];
    auto unknown = [&](char16_t c, std::uint16_t encoded) {
        return c == m_defaultChar && encoded != ownBytes;
    };
    // A single byte the code page leaves undefined decodes to a private-use character; a pair
    // may stand for one on purpose (the user-defined characters).
    auto privateUse = [](char16_t c) { return c >= 0xE000 && c <= 0xF8FF; };
    for (int i = 0; i < length; ++i) {
        const unsigned char b = bytes[i];
        if (m_leadRow[b] != 0) {
            // A lead byte at the end, or before a NUL, is a character cut off.
            if (i + 1 == length || bytes[i + 1] == 0) {
                return false;
            }
            const unsigned char trail = bytes[++i];
            if (unknown(static_cast<char16_t>(m_pairs[(m_leadRow[b] - 1) * 256u + trail]),
                        static_cast<std::uint16_t>(b << 8 | trail))) {
                return false;
            }
        } else if (unknown(static_cast<char16_t>(m_single[b]), b) ||
                   privateUse(static_cast<char16_t>(m_single[b]))) {
            return false;
        }
    }
    return true;
}

} // namespace detail

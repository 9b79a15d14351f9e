// CString::Format. Numbers are converted with std::to_chars, which knows no locale, so the
// output never depends on the user's regional settings.
#include "platform/CString.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// One parsed conversion. A precision of -1 means that none was given, which differs from 0: "%.0f"
// prints no decimals, while "%f" falls back to six. A width of 0 asks for no padding.
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    int precision = -1;
    enum class Size { Default, Char, Short, Long, LongLong, LongDouble } size = Size::Default;
    TCHAR conversion = 0;
};

// Zero gives "0", not an empty text. The longest text for the bases used here is 22 octal digits,
// so the buffer always suffices and ec needs no check.
std::string Digits(unsigned long long value, int base, bool upper) {
    char buffer[72];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, base);
    std::string text(buffer, end);
    if (upper) {
        for (char& c : text) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
    }
    return text;
}

// A double's exact decimal expansion has at most 1074 digits after the point and 767
// significant digits; to_chars is exact, so precision beyond these only adds zeros.
constexpr int kExactFraction = 1100;
// Counts decimals after the single leading digit of the %e style.
constexpr int kExactSignificant = 800;

// The value must be finite and the precision capped by the caller, because the buffer grows with
// it. The buffer is allocated at its upper bound, then cut to what was written.
std::string ToChars(double value, std::chars_format format, int precision) {
    // Fixed: up to 309 integer digits, the point, the fraction; scientific: a few more.
    std::string text(static_cast<size_t>(precision) + 330, '\0');
    auto [end, ec] =
        std::to_chars(text.data(), text.data() + text.size(), value, format, precision);
    assert(ec == std::errc());
    text.resize(static_cast<size_t>(end - text.data()));
    return text;
}

// Adds zeros at the end of the digits (before any exponent).
void PadDigits(std::string& text, size_t zeros) {
    // In scientific text the zeros must go before the 'e': two zeros turn "1.5e+05" into
    // "1.500e+05". Appended at the end, they would change the exponent. The text needs a decimal
    // point already, or the zeros would multiply the number.
    const size_t e = text.find('e');
    text.insert(e == std::string::npos ? text.size() : e, zeros, '0');
}

std::string Fixed(double value, int precision) {
    if (precision <= kExactFraction) {
        return ToChars(value, std::chars_format::fixed, precision);
    }
    // A precision of 1200 converts 1100 decimals and appends 100 zeros, which is still the exact
    // value.
    std::string text = ToChars(value, std::chars_format::fixed, kExactFraction);
    PadDigits(text, static_cast<size_t>(precision - kExactFraction));
    return text;
}

std::string Scientific(double value, int precision) {
    std::string text = ToChars(value, std::chars_format::scientific,
                               precision < kExactSignificant ? precision : kExactSignificant);
    if (precision > kExactSignificant) {
        PadDigits(text, static_cast<size_t>(precision - kExactSignificant));
    }
    // C prints at least two exponent digits: 1e+05, not 1e+5.
    const size_t e = text.find('e');
    // A length of 3 from the 'e' means 'e', the sign and a single digit, so the zero goes in after
    // the sign.
    if (text.size() - e == 3) {
        text.insert(e + 2, "0");
    }
    return text;
}

// %g as C defines it: P significant digits (1 when 0), in the style of %e when the exponent X
// is below -4 or at least P, else %f with P-1-X decimals; then trailing zeros go unless '#'.
std::string General(double value, int precision, bool alt) {
    const int p = precision == 0 ? 1 : precision;
    // The exponent is read from the rounded text, not computed from the value, because rounding
    // can raise it: 999999.9 with P = 6 becomes "1.00000e+06", so X is 6 and the result is
    // "1e+06".
    std::string text = Scientific(value, p - 1);
    const int x = std::atoi(text.c_str() + text.find('e') + 1);
    // With P = 6, 100000 has X = 5 and is printed as "%.0f", while 0.0001 has X = -4 and gets 9
    // decimals, "0.000100000", before the zeros are stripped.
    if (x >= -4 && x < p) {
        text = Fixed(value, p - 1 - x);
    }
    if (!alt) {
        const size_t e = text.find('e');
        const size_t digitsEnd = e == std::string::npos ? text.size() : e;
        const size_t point = text.find('.');
        // Without a point the zeros belong to the integer part, so "100000" must stay whole.
        if (point != std::string::npos && point < digitsEnd) {
            size_t last = digitsEnd;
            while (last > point + 1 && text[last - 1] == '0') {
                --last;
            }
            // Nothing but zeros followed the point, so the point goes too: "2.00000" becomes "2",
            // while "1.50000" keeps "1.5".
            if (last == point + 1) {
                last = point;
            }
            text.erase(last, digitsEnd - last);
        }
    }
    return text;
}

// double only: some libraries print long double through the locale-aware printf.
std::string Floating(double value, const Spec& spec) {
    // The caller passes the magnitude and prints the sign itself. A missing precision means 6, as
    // in C.
    const int precision = spec.precision < 0 ? 6 : spec.precision;
    const TCHAR c = spec.conversion;
    const bool upper = c == 'F' || c == 'E' || c == 'G';
    std::string text;
    if (std::isnan(value) || std::isinf(value)) {
        text = std::isnan(value) ? "nan" : "inf";
    } else if (c == 'e' || c == 'E') {
        text = Scientific(value, precision);
    } else if (c == 'g' || c == 'G') {
        text = General(value, precision, spec.alt);
    } else {
        text = Fixed(value, precision);
    }
    // "%#.0f" turns 3 into "3." and "%#.0e" turns it into "3.e+00". Infinity and NaN have no point
    // to keep.
    if (spec.alt && std::isfinite(value) && text.find('.') == std::string::npos) {
        // '#' always keeps the decimal point.
        const size_t e = text.find('e');
        text.insert(e == std::string::npos ? text.size() : e, ".");
    }
    // Runs last so that it covers the exponent letter as well as "inf" and "nan".
    if (upper) {
        for (char& ch : text) {
            if (ch >= 'a' && ch <= 'z') {
                ch = static_cast<char>(ch - 'a' + 'A');
            }
        }
    }
    return text;
}

// Writes one field. Spaces go outside the sign and prefix, but zeros go between them and the
// digits: -42 with "%05d" has length 3 and fill 2 and gives "-0042". The '-' flag overrides '0'. A
// body longer than the width is never cut. Callers clear zeroAllowed where '0' must not apply, and
// the field is then padded with spaces.
void Pad(std::basic_string<TCHAR>& out, const Spec& spec, std::string_view sign,
         std::string_view prefix, std::basic_string_view<TCHAR> body, bool zeroAllowed) {
    const int length = static_cast<int>(sign.size() + prefix.size() + body.size());
    const int fill = spec.width > length ? spec.width - length : 0;
    auto put = [&out](std::string_view s) { out.append(s.begin(), s.end()); };
    if (!spec.left && !(spec.zero && zeroAllowed)) {
        out.append(static_cast<size_t>(fill), ' ');
    }
    put(sign);
    put(prefix);
    if (!spec.left && spec.zero && zeroAllowed) {
        out.append(static_cast<size_t>(fill), '0');
    }
    out.append(body);
    if (spec.left) {
        out.append(static_cast<size_t>(fill), ' ');
    }
}

// Widths and precisions above INT_MAX are refused, as the C library's printf refuses them.
int CheckedCount(long long count) {
    if (count > std::numeric_limits<int>::max()) {
        throw std::invalid_argument("Format: width or precision out of range");
    }
    return static_cast<int>(count);
}

// Leaves p on the first character that is not a digit, and returns 0 when there are no digits. The
// check after each digit keeps count within int, so the next multiplication by ten cannot overflow
// long long however long the digit run is.
int ReadCount(const TCHAR*& p) {
    long long count = 0;
    while (*p >= '0' && *p <= '9') {
        count = count * 10 + (*p++ - '0');
        CheckedCount(count);
    }
    return static_cast<int>(count);
}

// Each char becomes one TCHAR; no multibyte encoding is decoded.
std::basic_string<TCHAR> Widen(std::string_view s) {
    return {s.begin(), s.end()};
}

} // namespace

void CString::FormatList(const TCHAR* format, const FormatArg* args, int count) {
    std::basic_string<TCHAR> out;
    int next = 0;
    // Arguments are consumed strictly in order: a '*' width first, then a '*' precision, then the
    // value. The args array must hold an element at index count beyond the real ones, since that
    // one is returned when the arguments run out and asserts are off.
    auto take = [&]() -> const FormatArg& {
        assert(next < count && "Format has fewer arguments than conversions");
        return args[next < count ? next++ : count];
    };
    // An unsigned argument keeps its bits, so the unsigned conversions can cast the result back
    // without loss. An argument of another kind counts as 0 and is not converted.
    auto asSigned = [](const FormatArg& a) -> long long {
        if (auto p = std::get_if<long long>(&a)) {
            return *p;
        }
        if (auto p = std::get_if<unsigned long long>(&a)) {
            return static_cast<long long>(*p);
        }
        return 0;
    };
    auto asDouble = [](const FormatArg& a) -> double {
        if (auto p = std::get_if<double>(&a)) {
            return *p;
        }
        return 0;
    };

    // A null format is treated as an empty one. Each pass ends with p on the last character it
    // consumed, and the loop's own step moves past it.
    for (const TCHAR* p = format; p && *p; ++p) {
        if (*p != '%') {
            out.push_back(*p);
            continue;
        }
        ++p;
        if (*p == '%') {
            out.push_back('%');
            continue;
        }
        Spec spec;
        // Flags may come in any order and may repeat. A leading zero is taken here, so "%08d"
        // yields the zero flag and a width of 8.
        for (;; ++p) {
            if (*p == '-') {
                spec.left = true;
            } else if (*p == '+') {
                spec.plus = true;
            } else if (*p == ' ') {
                spec.space = true;
            } else if (*p == '#') {
                spec.alt = true;
            } else if (*p == '0') {
                spec.zero = true;
            } else {
                break;
            }
        }
        if (*p == '*') {
            const long long width = static_cast<int>(asSigned(take()));
            spec.left = spec.left || width < 0;
            // The negation is done in long long because the lowest int has no positive counterpart
            // in int. It becomes 2147483648 here, which CheckedCount refuses.
            spec.width = CheckedCount(width < 0 ? -width : width);
            ++p;
        } else {
            spec.width = ReadCount(p);
        }
        if (*p == '.') {
            ++p;
            // A point with no digits after it means precision 0, not a missing precision.
            spec.precision = 0;
            if (*p == '*') {
                // A negative precision counts as none, as in C.
                const long long precision = static_cast<int>(asSigned(take()));
                spec.precision = precision < 0 ? -1 : CheckedCount(precision);
                ++p;
            } else {
                spec.precision = ReadCount(p);
            }
        }
        using Size = Spec::Size;
        // A repeated letter changes the size: the first 'h' selects Short and the second Char, and
        // 'l' works the same way up to LongLong.
        for (;; ++p) {
            if (*p == 'h') {
                spec.size = spec.size == Size::Short ? Size::Char : Size::Short;
            } else if (*p == 'l') {
                spec.size = spec.size == Size::Long ? Size::LongLong : Size::Long;
            } else if (*p == 'L') {
                spec.size = Size::LongDouble;
            } else if (*p == 'z' || *p == 'j' || *p == 't') {
                spec.size = Size::LongLong;
            } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
                spec.size = Size::LongLong;
                p += 2;
            } else {
                break;
            }
        }
        spec.conversion = *p;
        // The format ends inside a conversion. Leaving now keeps the outer loop from stepping over
        // the terminator, and the unfinished conversion prints nothing.
        if (*p == 0) {
            break;
        }
        switch (*p) {
        case 'd':
        case 'i': {
            long long v = asSigned(take());
            // Long is narrowed to 32 bits like int, whatever size long has on the platform: "%ld"
            // prints 5000000000 as 705032704. Larger sizes keep all 64 bits.
            if (spec.size == Size::Default || spec.size == Size::Long) {
                v = static_cast<int>(v);
            } else if (spec.size == Size::Short) {
                v = static_cast<short>(v);
            } else if (spec.size == Size::Char) {
                v = static_cast<signed char>(v);
            }
            // Subtracting in unsigned arithmetic also works for the lowest long long, whose
            // magnitude, 9223372036854775808, does not fit the signed type.
            const unsigned long long magnitude = v < 0 ? 0ull - static_cast<unsigned long long>(v)
                                                       : static_cast<unsigned long long>(v);
            std::string digits = Digits(magnitude, 10, false);
            // The precision is a minimum digit count and excludes the sign: "%.3d" turns -7 into
            // "-007". Precision 0 prints the value zero as no digits at all.
            if (spec.precision >= 0) {
                if (static_cast<int>(digits.size()) < spec.precision) {
                    digits.insert(0, static_cast<size_t>(spec.precision) - digits.size(), '0');
                } else if (spec.precision == 0 && magnitude == 0) {
                    digits.clear();
                }
            }
            const char* sign = v < 0 ? "-" : (spec.plus ? "+" : (spec.space ? " " : ""));
            // An explicit precision turns the '0' flag off, so "%08.3d" pads with spaces.
            Pad(out, spec, sign, "", Widen(digits), spec.precision < 0);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            unsigned long long v = static_cast<unsigned long long>(asSigned(take()));
            // Narrowing removes the sign extension of negative arguments: -1 with "%x" prints
            // "ffffffff", not sixteen digits.
            if (spec.size == Size::Default || spec.size == Size::Long) {
                v = static_cast<unsigned int>(v);
            } else if (spec.size == Size::Short) {
                v = static_cast<unsigned short>(v);
            } else if (spec.size == Size::Char) {
                v = static_cast<unsigned char>(v);
            }
            const int base = *p == 'u' ? 10 : (*p == 'o' ? 8 : 16);
            std::string digits = Digits(v, base, *p == 'X');
            if (spec.precision >= 0) {
                if (static_cast<int>(digits.size()) < spec.precision) {
                    digits.insert(0, static_cast<size_t>(spec.precision) - digits.size(), '0');
                } else if (spec.precision == 0 && v == 0) {
                    digits.clear();
                }
            }
            const char* prefix = "";
            // The prefix stays apart from the digits so that Pad can put zeros after it: 255 with
            // "%#08x" gives "0x0000ff". Zero gets no prefix.
            if (spec.alt && v != 0 && base == 16) {
                prefix = *p == 'X' ? "0X" : "0x";
            } else if (spec.alt && base == 8 && (digits.empty() || digits[0] != '0')) {
                digits.insert(0, "0");
            }
            Pad(out, spec, "", prefix, Widen(digits), spec.precision < 0);
            break;
        }
        case 'c': {
            const TCHAR ch = static_cast<TCHAR>(asSigned(take()));
            Pad(out, spec, "", "", std::basic_string_view<TCHAR>(&ch, 1), false);
            break;
        }
        case 's':
        case 'S': {
            // The two variant types decide between wide and narrow text, so 's' and 'S' behave
            // alike. Any other kind of argument prints as empty text.
            const FormatArg& a = take();
            std::basic_string<TCHAR> text;
            if (auto w = std::get_if<const TCHAR*>(&a)) {
                text = *w ? *w : _T("(null)");
            } else if (auto n = std::get_if<const char*>(&a)) {
                text = Widen(*n ? *n : "(null)");
            }
            // The precision is a maximum here, counted in TCHARs. The text is copied whole before
            // the cut, so it must be terminated even when a precision is given.
            if (spec.precision >= 0 && static_cast<int>(text.size()) > spec.precision) {
                text.resize(static_cast<size_t>(spec.precision));
            }
            Pad(out, spec, "", "", text, false);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': {
            const double v = asDouble(take());
            // signbit also sees the sign of negative zero, which a comparison with 0 would miss:
            // -0.0 prints as "-0.000000".
            const bool negative = std::signbit(v);
            const std::string body = Floating(negative ? -v : v, spec);
            const char* sign = negative ? "-" : (spec.plus ? "+" : (spec.space ? " " : ""));
            // Infinity and NaN are padded with spaces even under the '0' flag, so "%05f" gives "
            // inf".
            Pad(out, spec, sign, "", Widen(body), std::isfinite(v));
            break;
        }
        case 'p': {
            const FormatArg& a = take();
            const void* ptr = nullptr;
            if (auto q = std::get_if<const void*>(&a)) {
                ptr = *q;
            }
            std::string digits = Digits(reinterpret_cast<std::uintptr_t>(ptr), 16, true);
            // Pointers are printed at full width without "0x": where they have 8 bytes, 0xAB
            // becomes 00000000000000AB.
            digits.insert(0, sizeof(void*) * 2 - digits.size(), '0');
            Pad(out, spec, "", "", Widen(digits), false);
            break;
        }
        // With asserts off, the percent sign and the letter are copied and no argument is
        // consumed, so later conversions still meet their own arguments.
        default:
            assert(false && "unsupported conversion in Format");
            out.push_back('%');
            out.push_back(*p);
            break;
        }
    }
    // The string is replaced only after all formatting is done. Arguments may therefore point into
    // its old text, and an exception from a refused width leaves it unchanged.
    Empty();
    Append(out.data(), static_cast<INT_PTR>(out.size()));
}

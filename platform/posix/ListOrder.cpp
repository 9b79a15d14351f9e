/*
 * Orders two list texts by the collation of the user's locale, using an ICU collator that each
 * thread opens once and keeps, with plain code unit order as the last resort.
 */
#include "platform/ListOrder.h"

#include <unicode/ucol.h>

#include <memory>

namespace {

struct CollatorClose {
    void operator()(UCollator* c) const { ucol_close(c); }
};

// The user's locale's collation, case set aside as the system's list box sets it aside.
UCollator* ListCollator() {
    thread_local const std::unique_ptr<UCollator, CollatorClose> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* c = ucol_open("", &status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            c = ucol_open("root", &status);
        }
        if (c != nullptr) {
            // Secondary strength still tells accents apart, so "a" and "á" differ while "a" and
            // "A" compare as 0.
            ucol_setStrength(c, UCOL_SECONDARY);
        }
        return std::unique_ptr<UCollator, CollatorClose>(c);
    }();
    return collator.get();
}

} // namespace

int CompareListText(const CString& a, const CString& b) {
    UCollator* collator = ListCollator();
    const auto left = a.View();
    const auto right = b.View();
    // Without a collator case counts: "B" (0x42) sorts before "a" (0x61).
    if (collator == nullptr) {
        return left.compare(right);
    }
    return ucol_strcoll(
        collator, reinterpret_cast<const UChar*>(left.data()), static_cast<int32_t>(left.size()),
        reinterpret_cast<const UChar*>(right.data()), static_cast<int32_t>(right.size()));
}

// The order of a sorted list's lines, as the system's list box sorts them: case set aside.
#include "platform/ListOrder.h"

#include <gtest/gtest.h>

namespace {

int Sign(int value) {
    return (value > 0) - (value < 0);
}

} // namespace

TEST(ListOrder, SortsAsTheSystemsListBoxDoes) {
    struct Row {
        const TCHAR* a;
        const TCHAR* b;
        int order;
    };
    const Row rows[] = {
        {_T("alpha (TCP)"), _T("Beta (TCP)"), -1}, // bytes would put Beta first
        {_T("Zeta"), _T("alpha"), 1},
        {_T("unit7"), _T("UNIT7"), 0},
        {_T("unit7"), _T("unit8"), -1},
        {_T("spare"), _T("spare2"), -1},
        {_T(""), _T("a"), -1},
        {_T("x"), _T("x"), 0},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(Sign(CompareListText(row.a, row.b)), row.order);
        EXPECT_EQ(Sign(CompareListText(row.b, row.a)), -row.order);
    }
}

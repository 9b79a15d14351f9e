/*
 * Finds the handler for a message by walking a chain of message maps, from the object's own class
 * up to the root map, whose null base ends the walk.
 */
#include "platform/CCmdTarget.h"

namespace {
const AFX_MSGMAP_ENTRY kNoEntries[] = {{0, 0, 0, AfxSig_end, {.vv = nullptr}}};
const AFX_MSGMAP* NoBase() {
    return nullptr;
}
const AFX_MSGMAP kRootMap = {&NoBase, kNoEntries};
} // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    return &kRootMap;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

bool CCmdTarget::Dispatch(UINT message, UINT code, UINT id, WPARAM wParam, LPARAM lParam,
                          LRESULT* result) {
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr; map = map->pfnGetBaseMap()) {
        // The table's AfxSig_end entry is the only bound on this loop, so a table without one
        // would be read past its end.
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
            if (e->nMessage != message) {
                continue;
            }
            // Only WM_COMMAND is told apart by code and id; other messages match on their number
            // alone.
            if (message == WM_COMMAND && (e->nCode != code || e->nID != id)) {
                continue;
            }
            // Handlers that return nothing report 0.
            LRESULT r = 0;
            switch (e->nSig) {
            case AfxSig_vv:
                (this->*e->pfn.vv)();
                break;
            case AfxSig_vwl:
                (this->*e->pfn.vwl)(static_cast<UINT>(wParam), lParam);
                break;
            case AfxSig_vw:
                (this->*e->pfn.vw)(wParam);
                break;
            case AfxSig_hv:
                r = reinterpret_cast<LRESULT>((this->*e->pfn.hv)());
                break;
            case AfxSig_end:
                break;
            }
            if (result != nullptr) {
                *result = r;
            }
            // The first match ends the search, so a derived class's entry hides its base's.
            return true;
        }
    }
    return false;
}

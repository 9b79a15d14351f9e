// Message maps: tables that bind window messages and control notifications to member
// handlers. A class's table falls back to its base class's table, then to default processing.
#pragma once

#include "platform/WinUser.h"

// Builds, for a class that uses the macros, a constant table of rows that pair a message with a
// member function. DECLARE_MESSAGE_MAP goes in the class; BEGIN_MESSAGE_MAP, the ON_ rows and
// END_MESSAGE_MAP, in that order, form the functions that hold and return the table. GetMessageMap
// is virtual and gives the table of the object's own class, from which pfnGetBaseMap leads to the
// base's. A row carries a signature tag because its handler is stored as a member of one common
// class, which hides its real type.
class CCmdTarget;

// How a handler is called.
enum AfxSig : UINT {
    // Zero is kept for the closing row, so no kind of handler may use it. A new kind needs a value
    // here and a matching member in AFX_PMSG.
    AfxSig_end = 0,
    AfxSig_vv,  // void Handler()
    AfxSig_vwl, // void Handler(UINT, LPARAM)
    AfxSig_vw,  // void Handler(UINT_PTR)
    AfxSig_hv,  // HCURSOR Handler()
};

// A handler, stored as a member of CCmdTarget; nSig tells which member of the union is set.
union AFX_PMSG {
    // Calling through a member other than the one that was set is undefined, so a row's nSig and
    // the member it initialises must change together.
    void (CCmdTarget::*vv)();
    void (CCmdTarget::*vwl)(UINT, LPARAM);
    void (CCmdTarget::*vw)(UINT_PTR);
    HCURSOR (CCmdTarget::*hv)();
};

struct AFX_MSGMAP_ENTRY {
    UINT nMessage; // window message
    UINT nCode;    // notification code, for WM_COMMAND
    UINT nID;      // control or command identifier, for WM_COMMAND
    AfxSig nSig;
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    // A function rather than a pointer to the table: the base's table is set up by the time the
    // call returns it, whatever order source files initialise their statics in.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    // No length is stored: the rows end at the one whose nSig is AfxSig_end.
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Leaves the access level at protected for the members declared after it. GetMessageMap is an
// override, so a base class has to declare it virtual.
#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const AFX_MSGMAP* GetThisMessageMap();                                                  \
    const AFX_MSGMAP* GetMessageMap() const override;

// Opens a function and an array that END_MESSAGE_MAP closes, so the two are used as a pair with
// only rows between them. ThisClass lets the rows name the class; a map without rows leaves it
// unused, hence the attribute.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const {                                            \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                              \
        using ThisClass [[maybe_unused]] = theClass;                                               \
        using TheBaseClass = baseClass;                                                            \
        static const AFX_MSGMAP_ENTRY entries[] = {

// Adds the closing row and fills in the map. The base's function is pointed to and not called
// here, but baseClass must have or inherit a GetThisMessageMap.
#define END_MESSAGE_MAP()                                                                          \
    {                                                                                              \
        0, 0, 0, AfxSig_end, {                                                                     \
            .vv = nullptr                                                                          \
        }                                                                                          \
    }                                                                                              \
    }                                                                                              \
    ;                                                                                              \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries};                     \
    return &map;                                                                                   \
    }

// The inner cast accepts only a void member without parameters and picks it out of overloads; the
// outer one turns it into a CCmdTarget member, so the class must derive from CCmdTarget. The row
// brings its own trailing comma.
#define ON_BN_CLICKED(id, memberFxn)                                                               \
    {WM_COMMAND,                                                                                   \
     BN_CLICKED,                                                                                   \
     static_cast<UINT>(id),                                                                        \
     AfxSig_vv,                                                                                    \
     {.vv = static_cast<void (CCmdTarget::*)()>(static_cast<void (ThisClass::*)()>(memberFxn))}},
// A command (a menu entry, an accelerator) arrives as a button's click does.
#define ON_COMMAND(id, memberFxn) ON_BN_CLICKED(id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn)                                                            \
    {WM_COMMAND,                                                                                   \
     LBN_SELCHANGE,                                                                                \
     static_cast<UINT>(id),                                                                        \
     AfxSig_vv,                                                                                    \
     {.vv = static_cast<void (CCmdTarget::*)()>(static_cast<void (ThisClass::*)()>(memberFxn))}},
// The handler's name is fixed here: the class needs an OnSysCommand, and the cast refuses one with
// other parameters or another result. Code and identifier are 0, as they serve WM_COMMAND alone.
#define ON_WM_SYSCOMMAND()                                                                         \
    {WM_SYSCOMMAND,                                                                                \
     0,                                                                                            \
     0,                                                                                            \
     AfxSig_vwl,                                                                                   \
     {.vwl = static_cast<void (CCmdTarget::*)(UINT, LPARAM)>(&ThisClass::OnSysCommand)}},
#define ON_WM_PAINT()                                                                              \
    {WM_PAINT, 0, 0, AfxSig_vv, {.vv = static_cast<void (CCmdTarget::*)()>(&ThisClass::OnPaint)}},
#define ON_WM_QUERYDRAGICON()                                                                      \
    {WM_QUERYDRAGICON,                                                                             \
     0,                                                                                            \
     0,                                                                                            \
     AfxSig_hv,                                                                                    \
     {.hv = static_cast<HCURSOR (CCmdTarget::*)()>(&ThisClass::OnQueryDragIcon)}},
#define ON_WM_TIMER()                                                                              \
    {WM_TIMER,                                                                                     \
     0,                                                                                            \
     0,                                                                                            \
     AfxSig_vw,                                                                                    \
     {.vw = static_cast<void (CCmdTarget::*)(UINT_PTR)>(&ThisClass::OnTimer)}},

// The application object: owns the process's only datagram link.
#pragma once

#include "platform/CWinApp.h"
#include "transport/DatagramLink.h"

class CPelkoApp : public CWinApp {
public:
    CPelkoApp();
    ~CPelkoApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // Constructed after the base, destroyed before it: its shutdown handshake runs first.
    CDatagramLink m_link;

    DECLARE_MESSAGE_MAP()
};

extern CPelkoApp theApp;

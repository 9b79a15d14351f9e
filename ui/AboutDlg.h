// The About box.
#pragma once

#include "platform/CDialog.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();
};

/*
 * Ties the About box to its dialog template; CDialog does the rest.
 */
#include "ui/AboutDlg.h"

#include "ui/Resource.h"

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

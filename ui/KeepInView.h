// A change to what the log shows (a view, a filter) that keeps the reader's place: the message
// at the top of the view stays there, and the caret stays on its message, though the lines are
// numbered anew.
#pragma once

#include "platform/Controls.h"

#include <functional>

class CStoredLog;

void KeepInView(CEdit& edit, CStoredLog& log, const std::function<void()>& change);

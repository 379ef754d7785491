#pragma once

#include "platform/interfaces/settings.h"

extern char** environ;

namespace quillar {

/// The settings the process environment gives at this moment, read as a main reads them:
/// for tests that set a variable for one step.
inline Settings SettingsNow() { return ReadSettings(environ); }

}  // namespace quillar

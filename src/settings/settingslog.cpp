/*
 * Defines the settings log category; debug messages need a logging rule to appear.
 */
#include "settingslog.h"

Q_LOGGING_CATEGORY(lcSettings, "velloran.settings", QtWarningMsg)

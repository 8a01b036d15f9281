/*
 * Rejects keys that could not stand as one file name.
 */
#include "preferences.h"

bool Preferences::isValidKey(const QString &key)
{
    return !key.isEmpty() && key != QLatin1String(".") && key != QLatin1String("..") &&
           !key.contains(QLatin1Char('/')) && !key.contains(QChar(0));
}

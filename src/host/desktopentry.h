#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Freedesktop desktop entries, enough to start an application from one.
namespace DesktopEntry
{

// The file of desktop entry `id` (e.g. "com.brannoway.Velloran.desktop") in
// the XDG application folders, the user's first; empty when there is none.
QString locate(const QString &id);

// The program and its arguments from the entry's Exec key, split by the
// entry format's quoting rules (never by a shell) and with the field codes
// for files and URLs dropped. Nothing when the entry has no usable Exec, is
// not an application, or is hidden.
std::optional<QStringList> command(const QByteArray &contents, const QString &filePath);

// Starts the application of entry `id` without waiting for it. False when
// there is no such entry or it cannot be started.
bool launch(const QString &id);

} // namespace DesktopEntry

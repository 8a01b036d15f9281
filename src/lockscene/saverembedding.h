#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <cstdint>
#include <optional>

class QWindow;

// The X11 screen-saver convention: a locker that wants its saver to draw
// names a window of its own in XSCREENSAVER_WINDOW; the saver draws into it
// (here: a child window that fills it) until the locker ends it.
//
// The child follows the size of the named window (the locker resizes it when
// the screens change), and the program ends when that window is destroyed.
class SaverEmbedding : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // The window id as lockers write it: decimal, or hexadecimal with "0x".
    // Nothing for an empty text, anything else that is no number, zero, or a
    // value beyond the 29 bits X11 ids use.
    static std::optional<std::uint32_t> parseWindowId(QByteArrayView text);

    // Makes `window` a child of the X11 window `parent`, filling it. Nothing
    // (and `window` is left as it was) when there is no X11 connection or no
    // such window. Show `window` afterwards.
    static std::unique_ptr<SaverEmbedding> attach(QWindow &window, std::uint32_t parent);
    ~SaverEmbedding() override;

    QSize parentSize() const { return m_parentSize; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    // The named window is gone: nothing is left to draw into.
    void parentDestroyed();

private:
    SaverEmbedding(QWindow &window, std::uint32_t parent, QSize size);

    QPointer<QWindow> m_window;
    const std::uint32_t m_parent;
    QSize m_parentSize;
};

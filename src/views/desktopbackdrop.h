#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickWindow;
class WindowProperties;

// The desktop's wallpaper behind this item, blurred: the frosted glass of the
// card where no window manager blurs behind windows. Desktops publish their
// wallpaper as a pixmap on the root window (_XROOTPMAP_ID, or the older
// ESETROOT_PMAP_ID); the part under the item is read from it, shrunk,
// blurred and stretched back on a worker thread with a connection of its
// own, and published as one still image of the item's pixels, so a frame
// costs no more than any other image. It is read
// again only when the window moves or resizes (once it rests for a moment)
// and when the wallpaper changes; nothing is read while `active` is false.
//
// Where KWin's blur is offered (it announces _KDE_NET_WM_BLUR_BEHIND_REGION
// on the root window), or there is no published wallpaper or no X11, the
// image stays null and the card keeps its tint over what the window manager
// shows.
class DesktopBackdrop : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    // A QImage in a variant (for TextureImage); a null image when there is none.
    Q_PROPERTY(QVariant image READ imageValue NOTIFY imageChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)

public:
    // Blur of the wallpaper, in window pixels.
    static constexpr double sigma = 24;
    // The wallpaper is blurred at this fraction of its size, then stretched
    // back to the window's pixels.
    static constexpr int shrink = 4;
    // A move or resize must rest this long before the wallpaper is read again.
    static constexpr int settleMs = 120;

    explicit DesktopBackdrop(QQuickItem *parent = nullptr);
    ~DesktopBackdrop() override;

    bool isActive() const { return m_active; }
    void setActive(bool active);
    QVariant imageValue() const { return QVariant::fromValue(m_image); }
    bool hasImage() const { return !m_image.isNull(); }
    QImage image() const { return m_image; }
    // Times the wallpaper was read (for tests and benchmarks).
    int reads() const { return m_reads; }

    // The part `area` (root window pixels) of the published wallpaper, shrunk
    // and blurred; null when the window manager blurs itself or nothing is
    // published. Opens its own X connection: any thread.
    static QImage readBlurred(const QRect &area);
    // The wallpaper pixmap published on the root window, the newer property
    // first; nothing where the window manager announces its own blur or
    // nothing is published.
    static std::optional<quint32> wallpaperPixmap(WindowProperties &properties);

signals:
    void activeChanged();
    void imageChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void follow(QQuickWindow *window);
    void schedule();
    void refresh();
    void setImage(const QImage &image);

    QPointer<QQuickWindow> m_window;
    QList<QMetaObject::Connection> m_windowConnections;
    QTimer m_settle;
    QImage m_image;
    QRect m_readArea;
    quint64 m_generation = 0;
    int m_reads = 0;
    bool m_active = false;
};

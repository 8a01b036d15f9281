/*
 * Builds a frameless QML window for the lyrics view, gives it the model and the settings store,
 * and shows it at the right of the primary screen. The caller owns the returned view, and the
 * window closes when that is destroyed. The view holds bare pointers, so both objects must outlive
 * it.
 */
#include "lyricswindow.h"

#include "lyricsscenemodel.h"
#include "settingsstore.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>

std::unique_ptr<QQuickView> showLyricsWindow(LyricsSceneModel &model, SettingsStore &settings)
{
    constexpr int width = 350;
    constexpr int margin = 16;
    auto view = std::make_unique<QQuickView>();
    // The model and the store belong to the host, not to QML.
    QQmlEngine::setObjectOwnership(&model, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&settings, QQmlEngine::CppOwnership);
    QSurfaceFormat format = view->format();
    format.setAlphaBufferSize(8);
    view->setFormat(format);
    view->setColor(Qt::transparent);
    view->setFlags(Qt::FramelessWindowHint | Qt::Window);
    view->setTitle(QStringLiteral("Cantorel"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    // Must come before setSource(), which creates the root object and gives it these values.
    view->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)},
                                {QStringLiteral("settings"), QVariant::fromValue(&settings)}});
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Velloran/Views/CantorelView.qml")));
    const QRect visible = QGuiApplication::primaryScreen()
                              ? QGuiApplication::primaryScreen()->availableGeometry()
                              : QRect(0, 0, 1440, 900);
    // QRect::right() is the last column inside, hence the + 1: a 1440 x 900 area at the origin
    // gives x = 1439 + 1 - 350 - 16 = 1074.
    view->setGeometry(visible.right() + 1 - width - margin, visible.top() + margin, width,
                      visible.height() - 2 * margin);
    view->show();
    return view;
}

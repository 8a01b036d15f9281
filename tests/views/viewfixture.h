#pragma once

// A lyrics widget on screen, driven by hand: a scene model with lyrics
// answered from a table, a settings store that nothing writes to disk, and
// CantorelView in a transparent frameless window.

#include "appsettings.h"
#include "clock.h"
#include "fakepreferences.h"
#include "lyricsscenemodel.h"
#include "notificationcenter.h"
#include "preferences.h"
#include "settingsstore.h"
#include "typeface.h"

#include <QDBusConnection>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QHash>
#include <QSet>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <memory>

// A cover with strong colours and a shape, so that pictures made from it
// (halo, backdrop, blur) differ visibly from pixel to pixel.
inline QImage colourfulCover(int side = 600)
{
    QImage image(side, side, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, side, side);
    g.setColorAt(0, QColor(230, 60, 40));
    g.setColorAt(0.5, QColor(250, 200, 40));
    g.setColorAt(1, QColor(40, 90, 220));
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(20, 160, 90));
    p.drawEllipse(QPointF(side * 0.3, side * 0.7), side * 0.2, side * 0.2);
    return image;
}

// The plain two-colour gradient cover the benchmarks play, so that their
// figures stay comparable from run to run.
inline QImage gradientCover()
{
    QImage image(600, 600, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 600, 600);
    g.setColorAt(0, QColor(200, 60, 90));
    g.setColorAt(1, QColor(40, 120, 220));
    p.fillRect(image.rect(), g);
    return image;
}

struct ViewFixture {
    QHash<QString, LyricsResult> answers; // by "artist::title"
    // Songs whose answer waits until the test calls answer().
    QSet<QString> slowSongs;
    QHash<QString, LyricsSceneModel::LyricsCompletion> pending;
    NotificationCenter notifications{QDBusConnection(QStringLiteral("velloran-no-bus"))};
    SettingsStore settings{false, std::make_shared<FakePreferences>(), notifications};
    LyricsSceneModel model{[this](const QString &artist, const QString &title, double,
                                  LyricsSceneModel::LyricsCompletion done) {
        const QString key = artist + QStringLiteral("::") + title;
        if (slowSongs.contains(key))
            pending.insert(key, std::move(done));
        else
            done(answers.value(key));
    }};

    void answer(const QString &key)
    {
        if (auto done = pending.take(key))
            done(answers.value(key));
    }
    std::unique_ptr<QQuickView> view;

    ViewFixture()
    {
        Typeface::apply();
        QQmlEngine::setObjectOwnership(&model, QQmlEngine::CppOwnership);
        QQmlEngine::setObjectOwnership(&settings, QQmlEngine::CppOwnership);
    }

    // Shows the widget at w x h and waits until it is exposed.
    bool show(int w, int h)
    {
        view = std::make_unique<QQuickView>();
        QSurfaceFormat format = view->format();
        format.setAlphaBufferSize(8);
        view->setFormat(format);
        view->setColor(Qt::transparent);
        view->setFlags(Qt::FramelessWindowHint | Qt::Window);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)},
                                    {QStringLiteral("settings"), QVariant::fromValue(&settings)}});
        view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Velloran/Views/CantorelView.qml")));
        if (!view->rootObject())
            return false;
        view->resize(w, h);
        view->setPosition(40, 40);
        view->show();
        return QTest::qWaitForWindowExposed(view.get(), 10000);
    }

    // By object name, through the visual tree (the lines a Repeater makes
    // have no QObject parent) and then the QObject tree.
    QQuickItem *item(const QString &name) const { return find(view->rootObject(), name); }

    static QQuickItem *find(QQuickItem *root, const QString &name)
    {
        if (!root)
            return nullptr;
        if (root->objectName() == name)
            return root;
        for (QQuickItem *child : root->childItems())
            if (QQuickItem *found = find(child, name))
                return found;
        return nullptr;
    }

    // The lyric texts that the coming frame shows: every lyric line, swept
    // copy and plain text under the lyrics column that is visible with an
    // opacity above 0 all the way up to the window.
    QStringList shownLyrics() const
    {
        QStringList out;
        QQuickItem *lyrics = item(QStringLiteral("lyrics"));
        if (!lyrics || !shown(lyrics))
            return out;
        collectShown(lyrics, out);
        return out;
    }

    static bool shown(const QQuickItem *it)
    {
        for (; it; it = it->parentItem())
            if (!it->isVisible() || it->opacity() <= 0)
                return false;
        return true;
    }

    static void collectShown(QQuickItem *it, QStringList &out)
    {
        if (!it->isVisible() || it->opacity() <= 0)
            return;
        const QString name = it->objectName();
        if (name.startsWith(QLatin1String("lyricLine")) || name == QLatin1String("sweptLine") ||
            name == QLatin1String("plainText")) {
            if (it->property("inView").isValid() && !it->property("inView").toBool())
                return;
            const QString text = it->property("text").toString();
            if (!text.isEmpty())
                out.append(text);
            return;
        }
        for (QQuickItem *child : it->childItems())
            collectShown(child, out);
    }

    // A song at `elapsed` seconds; rate 0 holds the clock still.
    static NowPlayingInfo song(const QString &artist, const QString &title, double elapsed = 0,
                               double duration = 240, double rate = 0, QImage cover = {})
    {
        NowPlayingInfo info;
        info.artist = artist;
        info.title = title;
        info.duration = duration;
        info.elapsedTime = elapsed;
        info.timestamp = Clock::now();
        info.playbackRate = rate;
        info.artwork = cover;
        return info;
    }

    void play(const std::optional<NowPlayingInfo> &info)
    {
        model.update(info);
        model.tick();
    }

    void setLook(const std::function<void(AppSettings &)> &change)
    {
        AppSettings s = settings.settings();
        change(s);
        settings.setSettings(s);
    }
};

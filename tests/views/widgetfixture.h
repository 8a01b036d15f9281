/*
 * Holds what a widget view needs to run without a real player, system figures or bus, and puts the
 * view in a window. The clocks and the uptime reach the models through callbacks that read the
 * fixture's fields at each call, so a changed field counts from the next read. makeHistory() or
 * makeSystem() builds the object to observe, show() loads the view with it, and item() and text()
 * work only once show() has succeeded.
 */
#pragma once

// The recently-played and system widgets on screen, fed by hand: a play
// history in a temporary file with covers delivered on demand, a sampler
// reading a fake /proc tree, a settings store that writes nothing, and the
// view in a transparent frameless window.

#include "clock.h"
#include "fakepreferences.h"
#include "fakeproctree.h"
#include "lyricsscenemodel.h"
#include "notificationcenter.h"
#include "preferences.h"
#include "recentlyplayed.h"
#include "settingsstore.h"
#include "systemmonitor.h"
#include "typeface.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>


struct WidgetFixture {
    static constexpr double now0 = 1'781'000'000;
    // The time by the models' clock.
    double now = now0;
    WallClock clock()
    {
        // The lambda holds this, so the fixture must stay at one address and outlive the models
        // that use the clock.
        return [this] { return now; };
    }

    QTemporaryDir dir;
    NotificationCenter notifications{QDBusConnection(QStringLiteral("velloran-no-bus"))};
    SettingsStore settings{false, std::make_shared<FakePreferences>(), notifications};
    LyricsSceneModel model{[](const QString &, const QString &, double,
                              LyricsSceneModel::LyricsCompletion done) { done({}); },
                           clock()};
    // A list for each song, as the same cover may be asked for more than once before it is
    // delivered.
    QHash<QString, QList<RecentlyPlayed::ArtworkCompletion>> waitingCovers;
    std::unique_ptr<RecentlyPlayed> history;

    FakeProcTree proc;
    double monotonic = 100;
    std::optional<double> uptime = 3 * 3600 + 12 * 60;
    std::unique_ptr<SystemMonitor> system;

    std::unique_ptr<QQuickView> view;

    WidgetFixture()
    {
        Typeface::apply();
        // QML may garbage-collect an object without a parent that it takes as its own; these two
        // are members, which the engine must not delete.
        QQmlEngine::setObjectOwnership(&model, QQmlEngine::CppOwnership);
        QQmlEngine::setObjectOwnership(&settings, QQmlEngine::CppOwnership);
    }
    // The view goes first, while the objects its bindings read are still there.
    ~WidgetFixture() { view.reset(); }

    // A history of these songs (artist, title), newest first, played
    // `spacing` seconds apart, the newest `spacing` before now0.
    void makeHistory(const QList<std::pair<QString, QString>> &songs, double spacing = 300)
    {
        QByteArray json = "[";
        for (qsizetype i = 0; i < songs.size(); ++i) {
            // playedAt counts from RecentlyPlayed's reference date, hence the offset. With a
            // spacing of 300 the first song is at now0 - 300 and the second at now0 - 600.
            const QJsonObject entry{
                {QStringLiteral("title"), songs[i].second},
                {QStringLiteral("artist"), songs[i].first},
                {QStringLiteral("playedAt"),
                 now0 - spacing * double(i + 1) - RecentlyPlayed::referenceDateOffset}};
            json += (i ? "," : "") + QJsonDocument(entry).toJson(QJsonDocument::Compact);
        }
        json += "]";
        const QString path = dir.filePath(QStringLiteral("recently_played.json"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(json);
        // Closing writes out what is still buffered, so it has to come before the history is built
        // from the path.
        file.close();
        history = std::make_unique<RecentlyPlayed>(
            path,
            [this](const QString &artist, const QString &title,
                   RecentlyPlayed::ArtworkCompletion done) {
                waitingCovers[artist + QStringLiteral("::") + title].append(std::move(done));
            },
            clock());
        QQmlEngine::setObjectOwnership(history.get(), QQmlEngine::CppOwnership);
    }

    void deliverCover(const QString &key, const QImage &image)
    {
        // value() gives a copy, so a completion may ask for another cover without upsetting the
        // loop. The requests stay in the table, so a second delivery calls them again; an unknown
        // key calls nobody.
        for (const auto &done : waitingCovers.value(key))
            done(image);
    }

    void makeSystem()
    {
        SystemSources sources;
        sources.root = proc.root();
        sources.disk = [] { return DiskSpace{1'000'000'000'000, 499'960'000'000}; };
        sources.uptime = [this] { return uptime; };
        sources.monotonicSeconds = [this] { return monotonic; };
        system = std::make_unique<SystemMonitor>(sources);
        QQmlEngine::setObjectOwnership(system.get(), QQmlEngine::CppOwnership);
    }

    // Shows `file` (a view of the module) at w x h with `observed` given as
    // property `name`; waits until the window is exposed.
    bool show(const QString &file, const char *name, QObject *observed, int w, int h)
    {
        view = std::make_unique<QQuickView>();
        QSurfaceFormat format = view->format();
        format.setAlphaBufferSize(8);
        view->setFormat(format);
        view->setColor(Qt::transparent);
        view->setFlags(Qt::FramelessWindowHint | Qt::Window);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        // Has to come before setSource(): initial properties are applied while the root object is
        // created, so its bindings see them from the start.
        view->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)},
                                    {QStringLiteral("settings"), QVariant::fromValue(&settings)},
                                    {QLatin1String(name), QVariant::fromValue(observed)}});
        view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Velloran/Views/") + file));
        if (!view->rootObject())
            return false;
        view->resize(w, h);
        view->setPosition(40, 40);
        view->show();
        return QTest::qWaitForWindowExposed(view.get(), 10000);
    }

    QQuickItem *item(const QString &name) const
    {
        return view->rootObject()->findChild<QQuickItem *>(name);
    }
    QString text(const QString &name) const
    {
        QQuickItem *found = item(name);
        // A missing item gives a marker with its name, so the comparison fails with a readable
        // text instead of reading through a null pointer.
        return found ? found->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }
};

// The raster engine paints a fill itself, on the painting thread, when that
// thread is one of the global pool's: linked in, the program's main thread
// counts as one, and every other answer is Qt's own.
#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>

class PaintInlineTest : public QObject
{
    Q_OBJECT

private slots:
    void mainThreadCountsAsThePools()
    {
        QVERIFY(QThreadPool::globalInstance()->contains(QThread::currentThread()));
        QThreadPool other;
        QVERIFY(!other.contains(QThread::currentThread()));
        QThread plain;
        QVERIFY(!QThreadPool::globalInstance()->contains(&plain));
        // A pool thread is still its pool's.
        std::atomic<bool> own = false;
        QThreadPool::globalInstance()->start(
            [&own] { own = QThreadPool::globalInstance()->contains(QThread::currentThread()); });
        QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
        QVERIFY(own);
    }
};

QTEST_GUILESS_MAIN(PaintInlineTest)
#include "tst_paintinline.moc"

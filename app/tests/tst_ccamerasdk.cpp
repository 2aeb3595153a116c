// Binding of the camera library: all 24 names or nothing.
#include <QtTest>
#include <dlfcn.h>

#include "ccamerasdk.h"
#include "solvane_version.h"
#include "stdoutcapture.h"

// Each test builds its own CCameraSDK and checks through the dynamic loader itself, not only
// through isLoaded(), whether the library is still mapped afterwards.
class TestCCameraSDK : public QObject
{
    Q_OBJECT

    static bool StillLoaded(const char* path)
    {
        // With RTLD_NOLOAD, dlopen maps nothing and returns a handle only when the library is
        // already resident. That handle counts as one more reference, so it is closed at once to
        // leave the count as it was.
        void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
        if (h == nullptr)
            return false;
        dlclose(h);
        return true;
    }

private slots:
    // Columns: the path given to CCameraSDK, what LoadLib must return, and a piece of text that
    // the captured stdout must contain.
    void bindingOutcomes_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("complete") << FAKECAMERA_COMPLETE << 0
                                  << QByteArray("[LoadLib]load camera sdk success\n");
        QTest::newRow("without MorvCamera_StopCapture")
            << FAKECAMERA_NOSTOP << -1 << QByteArray("[LoadLib]load camera sdk failed\n");
        // A path that does not exist is matched only on the start of its message, so nothing past
        // that prefix is relied on.
        QTest::newRow("no library at all")
            << QString(FAKECAMERA_COMPLETE) + ".missing" << -1 << QByteArray("load suwell :");
    }
    void bindingOutcomes()
    {
        QFETCH(QString, library);
        QFETCH(int, result);
        QFETCH(QByteArray, line);
        // The UTF-8 bytes are kept in a local so that constData() stays valid for both StillLoaded
        // calls below.
        const QByteArray path = library.toUtf8();
        CCameraSDK sdk(path.toStdString());
        StdoutCapture out;
        QCOMPARE(sdk.LoadLib(), result);
        // On failure, the whole captured stdout is printed as the message, so a wrong line can be
        // seen at once.
        QVERIFY2(out.finish().contains(line), out.finish().constData());
        QCOMPARE(sdk.isLoaded(), result == 0);
        // A failed binding keeps nothing open.
        QCOMPARE(StillLoaded(path.constData()), result == 0);
        // FreeLib must also be harmless after a failed binding: afterwards nothing is mapped and
        // isLoaded() is false.
        sdk.FreeLib();
        QVERIFY(!StillLoaded(path.constData()));
        QVERIFY(!sdk.isLoaded());
    }

    // A second LoadLib on a bound SDK returns 0 without a second dlopen. If it had opened again,
    // one FreeLib would leave the library resident and the check below would fail.
    void secondLoadDoesNotOpenAgain()
    {
        CCameraSDK sdk(FAKECAMERA_COMPLETE);
        QCOMPARE(sdk.LoadLib(), 0);
        QCOMPARE(sdk.LoadLib(), 0);
        // One FreeLib drops the only reference: the library was opened once.
        StdoutCapture out;
        sdk.FreeLib();
        QCOMPARE(out.finish(), QByteArray("free suwell success\n"));
        QVERIFY(!StillLoaded(FAKECAMERA_COMPLETE));
    }

    // FreeLib on an SDK that never loaded prints nothing. After one load, two FreeLib calls print
    // the success line only once, so the second call does nothing.
    void freeLibWhenUnboundClosesNothing()
    {
        CCameraSDK sdk(FAKECAMERA_COMPLETE);
        StdoutCapture out;
        sdk.FreeLib();
        QCOMPARE(out.finish(), QByteArray());
        QVERIFY(!sdk.isLoaded());

        QCOMPARE(sdk.LoadLib(), 0);
        StdoutCapture twice;
        sdk.FreeLib();
        sdk.FreeLib();
        QCOMPARE(twice.finish(), QByteArray("free suwell success\n"));
    }

    void forwardersPassArgumentsAndResults()
    {
        CCameraSDK sdk(FAKECAMERA_COMPLETE);
        QCOMPARE(sdk.LoadLib(), 0);
        // The test takes its own reference to the fake so it can reach the control functions the
        // fake exports beside the camera calls.
        void* h = dlopen(FAKECAMERA_COMPLETE, RTLD_NOW | RTLD_NOLOAD);
        QVERIFY(h != nullptr);
        auto reset = reinterpret_cast<void (*)()>(dlsym(h, "FakeCamera_Reset"));
        auto log = reinterpret_cast<const char* (*)()>(dlsym(h, "FakeCamera_Log"));
        auto setResult = reinterpret_cast<void (*)(const char*, int)>(dlsym(h, "FakeCamera_SetResult"));
        reset();
        // The fake is made to answer Open with -31, so equality shows that the forwarder hands
        // back the library's result unchanged.
        setResult("Open", -31);
        QCOMPARE(sdk.Open(7), -31);
        // The -37 for resolution 5 and the 0 for resolution 1 are the fake's own answers. The
        // accepted number 1 is then read back through GetCurResolutionNo.
        QCOMPARE(sdk.SetCurResolutionNo(7, 5), -37);
        QCOMPARE(sdk.SetCurResolutionNo(7, 1), 0);
        QCOMPARE(sdk.GetCurResolutionNo(7), 1);
        char* list = sdk.GetResolutionList(7);
        QVERIFY(list != nullptr && QByteArray(list).contains("\"res-w\":1280"));
        // The test releases the list with free(), so the caller owns the buffer that
        // GetResolutionList returns.
        free(list);
        // The buffer is zero-filled so that QByteArray(version) finds a terminator. Its size is
        // passed along with it.
        char version[8] = {};
        sdk.GetVersion(version, sizeof(version));
        QCOMPARE(QByteArray(version), QByteArray(SOLVANE_VERSION));
        // The fake's log records each forwarded call with its arguments, in order. GetVersion
        // leaves no entry in it.
        QCOMPARE(QByteArray(log()),
                 QByteArray("Open(7);SetCurResolutionNo(7,5);SetCurResolutionNo(7,1);GetCurResolutionNo(7);"
                            "GetResolutionList(7);"));
        // The test's own reference is dropped first, so the close inside FreeLib is the last one.
        dlclose(h);
        sdk.FreeLib();
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, since no widget is used here.
QTEST_GUILESS_MAIN(TestCCameraSDK)
#include "tst_ccamerasdk.moc"

#include <QApplication>
#include <QtGlobal>

#include <gtest/gtest.h>

// Every test program runs inside one QApplication on the offscreen platform, so that widgets,
// the clipboard and the event loop behave as they do in the application. A call off the main
// thread into an object of the main thread aborts the program, so that its test fails.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("MARLUNE_ABORT_OFF_MAIN_THREAD"))
        qputenv("MARLUNE_ABORT_OFF_MAIN_THREAD", "1");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

#include <QApplication>
#include <QtGlobal>

#include <gtest/gtest.h>

// Every test program runs inside one QApplication on the offscreen platform, so that widgets,
// the clipboard and the event loop behave as they do in the application.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

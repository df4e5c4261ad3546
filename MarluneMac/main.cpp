/*
 * Creates an AppState, prints its app name and version, and exits with 0.
 */
#include "AppState.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppState state;
    std::printf("%s %s: the interface is not built yet.\n", qPrintable(state.appName()),
                qPrintable(state.appVersion()));
    return 0;
}

#include <QGuiApplication>

#include <gtest/gtest.h>

// The X11 tests talk to the X server the Xvfb wrapper provides, through the xcb platform.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

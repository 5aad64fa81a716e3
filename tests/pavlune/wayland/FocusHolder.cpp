// A Wayland-native Qt window that says on standard output when it has the keyboard focus and which
// keys reach it, so a test knows that a key press went to a Wayland program, and whether the
// desktop took it as a shortcut before it arrived.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRasterWindow>

#include <cstdio>

namespace {

class FocusWindow : public QRasterWindow {
protected:
    void focusInEvent(QFocusEvent*) override
    {
        std::printf("focused\n");
        std::fflush(stdout);
    }
    void focusOutEvent(QFocusEvent*) override
    {
        std::printf("unfocused\n");
        std::fflush(stdout);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() >= Qt::Key_Space && event->key() <= Qt::Key_AsciiTilde)
            std::printf("key %c\n", static_cast<char>(event->key()));
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    FocusWindow window;
    window.setTitle(QStringLiteral("focus holder"));
    window.resize(300, 200);
    window.show();
    return application.exec();
}

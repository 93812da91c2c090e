// The reference for the host's start-up: a minimal Qt Widgets program, a window showing one line of
// text (as every real window shows some). It prints "painted" once the window has been painted, and
// exits.

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>

namespace {

class TWindow final : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* Event) override
    {
        QLabel::paintEvent(Event);
        if (FPainted)
            return;
        FPainted = true;
        // Once the paint is done and shown.
        QTimer::singleShot(0, [] {
            std::puts("painted");
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

private:
    bool FPainted = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    TWindow Window(QStringLiteral("Hello"));
    Window.resize(800, 600);
    Window.show();
    return App.exec();
}

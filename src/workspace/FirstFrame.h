#pragma once

#include <QObject>

#include <functional>

class QWidget;
class QWindow;

// Runs work once the window holding a widget has put its first frame on screen: on the turn of the
// event loop after that window's first exposure (which paints it), or on the next turn when the
// window is already on screen. Nothing runs while the widget is never shown, nor after it is gone.
// Work that the first frame does not show waits here, so the window appears first.
class FirstFrame final : public QObject {
    Q_OBJECT
public:
    static void whenShown(QWidget* widget, std::function<void()> work);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FirstFrame(QWidget* widget, std::function<void()> work);
    void watchWindow();
    void runSoon();

    QWidget* m_widget;
    QWindow* m_window = nullptr;
    std::function<void()> m_work;
};

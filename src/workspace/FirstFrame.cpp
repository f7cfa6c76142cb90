/*
 * Runs a piece of work only after the window holding a widget has been exposed. A helper object,
 * parented to the widget, first waits for the widget's Show event and then for the window's Expose
 * event, and queues the work on a zero-delay timer. Because the helper is the widget's child, the
 * helper and its queued call disappear if the widget is destroyed first.
 */
#include "workspace/FirstFrame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

void FirstFrame::whenShown(QWidget* widget, std::function<void()> work)
{
    // The widget becomes the QObject parent and owns the helper, so the returned pointer need not
    // be kept.
    new FirstFrame(widget, std::move(work));
}

FirstFrame::FirstFrame(QWidget* widget, std::function<void()> work)
    : QObject(widget)
    , m_widget(widget)
    , m_work(std::move(work))
{
    if (widget->isVisible())
        watchWindow();
    else
        widget->installEventFilter(this);
}

void FirstFrame::watchWindow()
{
    m_widget->removeEventFilter(this);
    QWindow* window = m_widget->window()->windowHandle();
    if (!window || window->isExposed()) {
        runSoon();
        return;
    }
    m_window = window;
    m_window->installEventFilter(this);
}

bool FirstFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget && event->type() == QEvent::Show) {
        watchWindow();
    } else if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
        // The window paints while it handles this event; the work comes after.
        m_window->removeEventFilter(this);
        m_window = nullptr;
        runSoon();
    }
    return false;
}

void FirstFrame::runSoon()
{
    QTimer::singleShot(0, this, [this] {
        const std::function<void()> work = std::move(m_work);
        deleteLater();
        work();
    });
}

#pragma once

#include <QWidget>

class WindowDelegate;

// The one window: decorated, 1200 × 800 at first. Closing it (title bar, Ctrl+W) goes through the
// window delegate's confirmation; Ctrl+Q quits without it once the unsaved edits are saved. In a
// terminal, whose program gets every Ctrl+key, these are Ctrl+Shift+W and Ctrl+Shift+Q (they work
// everywhere).
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(WindowDelegate& windowDelegate, QWidget* parent = nullptr);

    void setContent(QWidget* content);
    // A later launch asked for the window: bring it forward.
    void bringToFront();

    // Set by the environment variable TAVIX_FIRST_FRAME_MARKER: the line written on stdout once the
    // window has painted its first frame (start-up measurements wait for it).
    static constexpr const char* firstFrameMarkerVariable = "TAVIX_FIRST_FRAME_MARKER";

signals:
    void quitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowDelegate& m_windowDelegate;
    bool m_closeApproved = false;
    bool m_firstFrameSeen = false;
};

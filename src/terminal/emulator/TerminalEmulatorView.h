#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>


namespace tavix::terminal {
class TerminalEmulator;
class PtyProcess;
struct TextPosition;
struct CellStyle;
}

// A terminal on a pseudo-terminal: our screen model drawn by a widget. It owns its child process
// and hangs it up when discarded.
class TerminalEmulatorView : public QWidget {
    Q_OBJECT
public:
    explicit TerminalEmulatorView(QWidget* parent = nullptr);
    ~TerminalEmulatorView() override;   // hangs up the child's process group and reaps it

    void setTerminalFont(const QFont& font);
    void setDefaultTextColor(const QColor& color);
    void setDefaultBackgroundColor(const QColor& color);
    void setCaretColor(const QColor& color);
    void setMouseReportingEnabled(bool enabled);
    // How long output must pause before it is painted (a few milliseconds by default).
    void setOutputSettleTime(int milliseconds);

    // Starts the child on a new pty (argv[0] = programName, env as "NAME=value" texts, optional
    // working directory: without one the child keeps the application's current directory).
    // Does nothing when a child already runs; reports no failure.
    void startProcess(const QString& executable, const QStringList& arguments,
                      const QStringList& environment, const QString& programName,
                      const std::optional<QString>& workingDirectory = std::nullopt);
    void send(const QString& text);        // its UTF-8 bytes to the child, unchanged, in order
    void sendBytes(const QByteArray& bytes);
    std::optional<QString> selectedText() const;   // none when nothing is selected
    qint64 processId() const;              // -1 when no child
    bool isChildInForeground() const;      // nothing runs in front of the child (false when none)
    // Why the child could not start or run its program (also shown in the view); empty when it ran.
    QString startError() const;
    QString visibleText() const;           // the screen as lines joined by "\n" (tests)
    bool hasUnpaintedOutput() const;       // output is waiting for its frame (tests)

    // Beyond the program's own calls: used by the view's keys and by tests.
    void copySelectionToClipboard();
    void pasteFromClipboard();
    void paste(const QString& text);       // as the user's paste (bracketed when the program asks)
    void clearSelection();
    int scrollbackOffset() const;          // lines scrolled back from the bottom (0 = following output)
    void scrollBy(int lines);              // positive scrolls back into the history
    void snapToBottom();                   // follows the output again, as after the user's typing
    QSize cellSize() const;
    QSize terminalSize() const;            // columns x rows
    tavix::terminal::TerminalEmulator& emulator() const;   // the screen model (tests)

signals:
    // The child has ended, or could not be started; the view keeps its last output.
    void processEnded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // drag events are left to subclasses (the drop-accepting subclass overrides them)
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updateTerminalSize();
    void screenChanged();
    void repaintDamage();
    void paintLine(QPainter& painter, int row, long long line);
    QRgb resolveColor(uint32_t color, bool foreground) const;
    bool drawsReversed(uint16_t cellFlags) const;
    QRgb cellBackground(const tavix::terminal::CellStyle& style) const;
    QRgb cellForeground(const tavix::terminal::CellStyle& style) const;
    void shareColorsWithEmulator();
    tavix::terminal::TextPosition positionAt(const QPoint& point) const;
    long long viewTopLine() const;
    void extendSelection(const tavix::terminal::TextPosition& position);
    bool isSelected(long long line, int column) const;
    bool openLinkAt(const QPoint& point);
    bool forwardMouse(QMouseEvent* event, bool pressed);

    struct Private;
    std::unique_ptr<Private> d;
};

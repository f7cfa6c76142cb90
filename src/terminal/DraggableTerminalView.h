#pragma once

#include "terminal/emulator/TerminalEmulatorView.h"

#include <QColor>
#include <QList>
#include <QUrl>

#include <functional>

class QMimeData;

// Turning dropped files into text typed at a shell prompt.
namespace DroppedFiles {

// The local files among the dragged items, in the order given.
QList<QUrl> fileUrls(const QMimeData* mimeData);
// True when a name holds a character that could act on the terminal or the shell line by itself
// (C0 and C1 controls, DEL): such a drop is refused rather than typed.
bool hasControlCharacters(const QString& path);
// `path` as one shell word: unchanged when it holds only [A-Za-z0-9_@%+=:,./-], otherwise in
// single quotes (a quote inside becomes '\'').
QString shellQuoted(const QString& path);
// The paths of `urls`, each as one shell word, joined by single spaces; nothing before or after.
QString shellText(const QList<QUrl>& urls);

} // namespace DroppedFiles

// The project's terminal: an emulator view that types the paths of files dropped on it. Its keys
// are the emulator's: Ctrl+C always interrupts, Ctrl+Shift+C copies the selection.
class DraggableTerminalView final : public TerminalEmulatorView {
    Q_OBJECT
public:
    explicit DraggableTerminalView(QWidget* parent = nullptr);

    // Called with the dropped files when a drop is taken.
    std::function<void(const QList<QUrl>&)> onFilesDropped;

    bool isDragOver() const { return m_isDragOver; }
    // The border shown while an acceptable drag is over the view: 2 pixels in the accent colour.
    int dragBorderWidth() const;
    QColor dragBorderColor() const;
    void updateDragBorder();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_isDragOver = false;
    QWidget* m_dragBorder;
};

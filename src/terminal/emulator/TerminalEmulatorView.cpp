#include "terminal/emulator/TerminalEmulatorView.h"

struct TerminalEmulatorView::Private {};

TerminalEmulatorView::TerminalEmulatorView(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>()) {}
TerminalEmulatorView::~TerminalEmulatorView() = default;
void TerminalEmulatorView::setTerminalFont(const QFont&) {}
void TerminalEmulatorView::setDefaultTextColor(const QColor&) {}
void TerminalEmulatorView::setDefaultBackgroundColor(const QColor&) {}
void TerminalEmulatorView::setCaretColor(const QColor&) {}
void TerminalEmulatorView::setMouseReportingEnabled(bool) {}
void TerminalEmulatorView::startProcess(const QString&, const QStringList&, const QStringList&, const QString&,
                                        const std::optional<QString>&) {}
void TerminalEmulatorView::send(const QString&) {}
void TerminalEmulatorView::sendBytes(const QByteArray&) {}
std::optional<QString> TerminalEmulatorView::selectedText() const { return std::nullopt; }
qint64 TerminalEmulatorView::processId() const { return -1; }
QString TerminalEmulatorView::visibleText() const { return {}; }
void TerminalEmulatorView::copySelectionToClipboard() {}
void TerminalEmulatorView::pasteFromClipboard() {}
void TerminalEmulatorView::paste(const QString&) {}
void TerminalEmulatorView::clearSelection() {}
int TerminalEmulatorView::scrollbackOffset() const { return 0; }
void TerminalEmulatorView::scrollBy(int) {}
QSize TerminalEmulatorView::cellSize() const { return {}; }
QSize TerminalEmulatorView::terminalSize() const { return {}; }
tavix::terminal::TerminalEmulator& TerminalEmulatorView::emulator() const { return *static_cast<tavix::terminal::TerminalEmulator*>(nullptr); }
void TerminalEmulatorView::keyPressEvent(QKeyEvent* e) { QWidget::keyPressEvent(e); }
bool TerminalEmulatorView::event(QEvent* e) { return QWidget::event(e); }
bool TerminalEmulatorView::focusNextPrevChild(bool) { return false; }
void TerminalEmulatorView::paintEvent(QPaintEvent*) {}
void TerminalEmulatorView::resizeEvent(QResizeEvent*) {}
void TerminalEmulatorView::mousePressEvent(QMouseEvent*) {}
void TerminalEmulatorView::mouseMoveEvent(QMouseEvent*) {}
void TerminalEmulatorView::mouseReleaseEvent(QMouseEvent*) {}
void TerminalEmulatorView::mouseDoubleClickEvent(QMouseEvent*) {}
void TerminalEmulatorView::wheelEvent(QWheelEvent*) {}
void TerminalEmulatorView::inputMethodEvent(QInputMethodEvent*) {}
QVariant TerminalEmulatorView::inputMethodQuery(Qt::InputMethodQuery q) const { return QWidget::inputMethodQuery(q); }
void TerminalEmulatorView::focusInEvent(QFocusEvent*) {}
void TerminalEmulatorView::focusOutEvent(QFocusEvent*) {}

#pragma once

#include <QAbstractButton>

// "Send Page Context" with a return symbol on a dark rounded rectangle with a thin border. It paints
// itself at its own opacity (dimmed while the page has nothing to send), so it has no child widgets
// and needs no graphics effect: it is drawn whole whenever its header is moved or repainted.
class SendPageContextButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SendPageContextButton(QWidget* parent = nullptr);

    void setDrawnOpacity(qreal opacity);
    qreal drawnOpacity() const { return m_opacity; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_opacity = 1.0;
};

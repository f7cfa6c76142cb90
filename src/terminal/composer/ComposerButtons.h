#pragma once

#include <QAbstractButton>

// The round microphone button: accent with a microphone, or red with a stop square while dictating.
class MicrophoneButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit MicrophoneButton(QWidget* parent = nullptr);

    void setDictating(bool dictating);
    bool isDictating() const { return m_dictating; }
    QString symbolName() const;
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_dictating = false;
};

// "Send" with a return symbol on an accent rounded rectangle; half transparent while disabled.
class SendButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SendButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    qreal drawnOpacity() const { return isEnabled() ? 1.0 : 0.5; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

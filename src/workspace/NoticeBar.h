#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// The bar above the workspace that tells the user about a problem the program could not solve on
// its own (a save that failed, pictures that could not be exported): what failed and where. It
// stays until the user closes it or the problem goes away; a new notice replaces the old one.
class NoticeBar final : public QWidget {
    Q_OBJECT
public:
    explicit NoticeBar(QWidget* parent = nullptr);

    void showNotice(const QString& title, const QString& detail);
    QString title() const;
    QString detail() const;
    QToolButton* closeButton() const { return m_close; }

    static const QColor& systemRed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QToolButton* m_close = nullptr;
};

#pragma once

#include <QTextEdit>

#include <functional>

// The page's title: plain text in large bold type that wraps and grows from 1 to 5 lines (then
// scrolls). Return does not break the line; it submits.
class PageTitleField : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int fontSize = 32;
    static constexpr qreal lineSpacing = 11.2;
    static constexpr int maxLines = 5;

    explicit PageTitleField(QWidget* parent = nullptr);

    std::function<void()> onSubmit;

    // The dim text shown while the title is empty; the field grows to show all of it.
    void setPlaceholder(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void spaceLines();
    void fitHeight();
    qreal lineHeight() const;
};

#pragma once

#include <QWidget>

#include <functional>

class Dictation;
class DictationController;
class MessageTextView;

// Hosts the composer's text view and keeps it in step with the message text; reports the height
// the text needs, from one line (22) up to six or so (132), beyond which the view scrolls.
class MessageInputField final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumHeight = 22;
    static constexpr int kMaximumHeight = 132;
    static constexpr int kVerticalInset = 4;

    // When `dictationController` is given, the text view registers itself with it.
    MessageInputField(Dictation& dictation, DictationController* dictationController,
                      QWidget* parent = nullptr);

    // Told of every edit of the user (dictated text included); text() reads the message then.
    std::function<void()> onTextChanged;
    std::function<void()> onSend;
    std::function<void(int)> onHeightChange;
    std::function<void(bool)> onDictationStateChanged;

    // Writes the message text into the view when it differs (a send empties it this way).
    void setText(const QString& text);
    // The message as it stands, read from the view (nothing is copied while the user types).
    QString text() const;
    bool isBlank() const;
    MessageTextView* textView() const { return m_textView; }

    // Measures the text and reports the clamped height to onHeightChange.
    void updateHeight();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void textDidChange();
    void applyInsets();

    MessageTextView* m_textView = nullptr;
    bool m_isUpdating = false;
};

#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class PlainButton;
class DividerLine;
class QLabel;

// One step of the setup help: a title, a description, and optionally a command to copy and a
// link to open.
class HelpStepRow final : public QWidget {
    Q_OBJECT
public:
    HelpStepRow(QString title, QString description, std::optional<QString> command,
                std::optional<QString> linkText, std::optional<QString> linkURL, bool showDivider,
                QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const QString& description() const { return m_description; }
    const std::optional<QString>& command() const { return m_command; }
    const std::optional<QString>& linkText() const { return m_linkText; }
    const std::optional<QString>& linkURL() const { return m_linkURL; }

    // Null when the row has none.
    PlainButton* copyButton() const { return m_copyButton; }
    PlainButton* linkButton() const { return m_linkButton; }
    DividerLine* divider() const { return m_divider; }
    QLabel* descriptionLabel() const { return m_descriptionLabel; }

    // Replaces the clipboard's contents by exactly the command.
    void copyCommand() const;
    // Opens the link in the default browser when it is a web or mail address; otherwise nothing.
    void openLink() const;

private:
    QString m_title;
    QString m_description;
    std::optional<QString> m_command;
    std::optional<QString> m_linkText;
    std::optional<QString> m_linkURL;
    PlainButton* m_copyButton = nullptr;
    PlainButton* m_linkButton = nullptr;
    DividerLine* m_divider = nullptr;
    QLabel* m_descriptionLabel = nullptr;
};

// The setup help shown under the terminal pane's header: how to start the agent's command-line
// tool, how to check it is installed, and where its installation guide is. It types nothing.
class ClaudeCodeHelpPanel final : public QWidget {
    Q_OBJECT
public:
    explicit ClaudeCodeHelpPanel(std::function<void()> onDismiss, QWidget* parent = nullptr);

    const QList<HelpStepRow*>& rows() const { return m_rows; }
    PlainButton* hideButton() const { return m_hideButton; }

    // The installation guide's address, fixed at build time.
    static QString installationGuideURL();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeTitleRow();
    QWidget* makeSteps();

    std::function<void()> m_onDismiss;
    QList<HelpStepRow*> m_rows;
    PlainButton* m_hideButton = nullptr;
    DividerLine* m_bottomLine = nullptr;
};

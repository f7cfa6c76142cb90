/*
 * Builds a column with an editable page title, a status line and a send button, all working
 * through the PageBinding. Title edits go to the binding as they are typed. The send button reads
 * the page again at click time. The status line is recomputed once at construction and again each
 * time the app state reports changed projects.
 */
#include "workspace/PageEditorStandIn.h"

#include "app/Color.h"
#include "workspace/WorkspaceStyle.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PageEditorStandIn::PageEditorStandIn(PageBinding binding, std::function<void(const Page&)> onSendContext,
                                     QWidget* parent)
    : QWidget(parent)
    , m_binding(std::move(binding))
    , m_onSendContext(std::move(onSendContext))
{
    setObjectName(QStringLiteral("pageEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(16);

    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("pageTitleField"));
    m_title->setPlaceholderText(QStringLiteral("Untitled"));
    m_title->setFrame(false);
    m_title->setFont(WorkspaceStyle::titleFont(28));
    m_title->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #EBECF0; }"));
    // The field is filled only when the binding finds a page; otherwise it stays empty and shows
    // the placeholder.
    if (const std::optional<Page> page = m_binding.page())
        m_title->setText(page->title);
    // textEdited fires only for the user's own edits, so the setText above does not write the
    // title back into the binding.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& title) { m_binding.setTitle(title); });
    column->addWidget(m_title);

    auto* actions = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setFont(WorkspaceStyle::textFont(13));
    m_status->setStyleSheet(QStringLiteral("QLabel { color: rgba(235, 236, 240, 150); }"));
    actions->addWidget(m_status);
    actions->addStretch(1);
    m_send = new QPushButton(QStringLiteral("Send Page Context"), this);
    m_send->setObjectName(QStringLiteral("sendPageContextButton"));
    m_send->setFont(WorkspaceStyle::textFont(14));
    m_send->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: #0459FE; border: none; border-radius: 4px; padding: 6px 12px; }"));
    connect(m_send, &QPushButton::clicked, this, [this] {
        // The page is fetched when the button is clicked, so the callback gets its current state;
        // with no page or no callback the click does nothing.
        if (const std::optional<Page> page = m_binding.page(); page && m_onSendContext)
            m_onSendContext(*page);
    });
    actions->addWidget(m_send);
    column->addLayout(actions);
    column->addStretch(1);

    // Without an app state the status line is set only by the call below and never changes
    // afterwards.
    if (AppState* appState = m_binding.appState())
        connect(appState, &AppState::projectsChanged, this, &PageEditorStandIn::refreshStatus);
    refreshStatus();
}

QString PageEditorStandIn::statusText() const
{
    return m_status->text();
}

void PageEditorStandIn::refreshStatus()
{
    const std::optional<Page> page = m_binding.page();
    QString text;
    // No page, or any other status, leaves the text empty, which clears the line.
    if (page && page->status == PageStatus::shared)
        text = QStringLiteral("Context shared");
    else if (page && page->status == PageStatus::contextLost)
        text = QStringLiteral("Context lost (terminal cleared)");
    m_status->setText(text);
}

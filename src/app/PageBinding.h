#pragma once

#include "app/AppState.h"

#include <QPointer>

// The page editor's handle on one page inside AppState::projects(), addressed by the project's and
// the page's ids. Reads give the page as it is now; a write after the page has left the list is
// dropped.
class PageBinding {
public:
    PageBinding(AppState& appState, const QUuid& projectId, const QUuid& pageId)
        : m_appState(&appState)
        , m_projectId(projectId)
        , m_pageId(pageId)
    {
    }

    const QUuid& projectId() const { return m_projectId; }
    const QUuid& pageId() const { return m_pageId; }

    // None once the page (or the state) is gone.
    std::optional<Page> page() const
    {
        if (!m_appState)
            return std::nullopt;
        const Page* page = m_appState->page(m_projectId, m_pageId);
        return page ? std::optional<Page>(*page) : std::nullopt;
    }

    bool setTitle(const QString& title) const { return m_appState && m_appState->setPageTitle(m_projectId, m_pageId, title); }
    bool setContent(const QByteArray& content) const
    {
        return m_appState && m_appState->setPageContent(m_projectId, m_pageId, content);
    }

    AppState* appState() const { return m_appState; }

private:
    QPointer<AppState> m_appState;
    QUuid m_projectId;
    QUuid m_pageId;
};

/*
 * Sets up one project holding one page inside an AppState backed by its own test preferences, with
 * a clock whose time the test sets by hand. The constructor creates the project, then makes, fills
 * and adds the page; binding() and page() look that page up again through the stored ids.
 */
#pragma once

#include "TestPreferences.h"
#include "app/AppState.h"
#include "app/PageBinding.h"
#include "platform/KeyedArchive.h"

#include <QUuid>

// One project holding one page, in an application state with preferences of its own, and a clock
// the test moves.
class PageFixture {
public:
    struct SetClock final : Clock {
        Timestamp time = 800'000'000;
        Timestamp now() const override { return time; }
    };

    explicit PageFixture(const QString& title = {}, const QByteArray& content = {})
        : m_state(m_preferences.get(), AppStateServices{&clock, QString(), nullptr, nullptr})
    {
        m_state.createProject(QStringLiteral("Project"));
        projectId = m_state.projects().constFirst().id;
        Page page = m_state.makePage(projectId);
        page.title = title;
        page.content = content;
        pageId = page.id;
        m_state.addPage(page, projectId);
    }

    static QByteArray content(const QString& text) { return KeyedArchive::encode(AttributedText(text, TextAttributes::bodyStyle())); }

    AppState& state() { return m_state; }
    PageBinding binding() { return PageBinding(m_state, projectId, pageId); }
    Page page() const { return *m_state.page(projectId, pageId); }

    SetClock clock;
    QUuid projectId;
    QUuid pageId;

private:
    // Declared before m_state so the preferences already exist when m_state is built from them in
    // the constructor's initialiser list.
    TestPreferences m_preferences;
    AppState m_state;
};

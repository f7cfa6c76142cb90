#pragma once

#include "app/Clock.h"
#include "app/PageContentBytes.h"
#include "app/PageStatus.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class TerminalState;

// One note of a project. The stored form keeps the content as rich-text bytes; the older stored
// form kept plain text, hence the content type parameter.
template <class Content>
struct PageRecord {
    QUuid id;
    QUuid projectID;
    QString title;
    Content content;
    Timestamp createdAt = 0;
    Timestamp updatedAt = 0;
    PageStatus status = PageStatus::notShared;
    std::optional<Timestamp> sharedAt;
};

using Page = PageRecord<PageContentBytes>;
using LegacyPage = PageRecord<QString>;

// A named workspace with one terminal and an ordered list of pages. Copies share the one
// TerminalState object for the whole run.
template <class PageType>
struct ProjectRecord {
    QUuid id;
    QString name;
    Timestamp createdAt = 0;
    Timestamp updatedAt = 0;
    std::shared_ptr<TerminalState> terminalState;
    QList<PageType> pages;
};

using Project = ProjectRecord<Page>;
using LegacyProject = ProjectRecord<LegacyPage>;

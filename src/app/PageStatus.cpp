/*
 * Converts PageStatus to and from the exact text stored with each page. The two functions are
 * inverses for the three statuses, and any other text, including a different case, yields no
 * status.
 */
#include "app/PageStatus.h"

QString rawValue(PageStatus status)
{
    switch (status) {
    case PageStatus::notShared:
        return QStringLiteral("notShared");
    case PageStatus::shared:
        return QStringLiteral("shared");
    case PageStatus::contextLost:
        return QStringLiteral("contextLost");
    }
    return {};
}

std::optional<PageStatus> pageStatusFromRawValue(QStringView text)
{
    if (text == u"notShared")
        return PageStatus::notShared;
    if (text == u"shared")
        return PageStatus::shared;
    if (text == u"contextLost")
        return PageStatus::contextLost;
    return std::nullopt;
}

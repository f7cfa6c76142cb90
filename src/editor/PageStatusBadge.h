#pragma once

#include "app/Clock.h"
#include "app/Records.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

// How long ago a page was sent, from whole seconds: "less than 1 min ago", "<n>m ago" or "<n>h ago"
// (there is no day unit). A sending time in the future reads as the first minute.
QString timeAgoText(Timestamp currentTime, Timestamp sharedAt);

// What the badge shows for a page at a moment: its status image, text and text colour.
struct PageStatusLook {
    QString imageName;
    QString text;
    QColor textColor;

    bool operator==(const PageStatusLook&) const = default;
};
PageStatusLook pageStatusLook(const Page& page, Timestamp currentTime);

// The page's context status under its title: a 24-point status image and its text.
class PageStatusBadge : public QWidget {
    Q_OBJECT
public:
    explicit PageStatusBadge(QWidget* parent = nullptr);

    void setLook(const PageStatusLook& look);
    QString text() const;
    const PageStatusLook& look() const { return m_look; }

private:
    QLabel* m_image;
    QLabel* m_text;
    PageStatusLook m_look;
};

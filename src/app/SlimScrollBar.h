#pragma once

#include <QColor>
#include <QScrollBar>

class QAbstractScrollArea;

// A slim vertical scroll bar in the style of an overlay one: a rounded handle on a trough of one
// colour, without the platform's arrow buttons. Drawn by a small style of its own: a style sheet
// would do the same but takes long to set up, which every list on the first frame would pay.
class SlimScrollBar final : public QScrollBar {
public:
    struct Look {
        int width = 8;
        int minimumHandleLength = 24;
        QColor trough = Qt::transparent;
        QColor handle;
        QColor hoveredHandle; // none: the handle does not change under the pointer
    };

    // The bar of the page editor and of every list, on `trough`.
    static Look listLook(const QColor& trough = Qt::transparent);
    // The thinner bar of the message composer's field.
    static Look fieldLook();

    // Put in place of `area`'s vertical scroll bar.
    static SlimScrollBar* install(QAbstractScrollArea* area, const Look& look);

    explicit SlimScrollBar(const Look& look, QWidget* parent = nullptr);

    const Look& look() const { return m_look; }

    QSize sizeHint() const override;

private:
    Look m_look;
};

#pragma once

#include <QObject>

// Whether the project browser is asked to be shown over the workspace. The root view owns the one
// flag and hands it to the views that set it ("All Projects" sets it; opening or creating a project
// clears it). The browser is also shown whenever there is no current project, whatever the flag.
class ShowingProjectsList final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool value() const { return m_value; }
    void set(bool value);

signals:
    void changed(bool value);

private:
    bool m_value = false;
};

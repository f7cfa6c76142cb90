#pragma once

#include "app/PageBinding.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// A minimal page editor for the workspace's middle column until the full page editor panel is
// there: the page's title, bound to the page inside the project list, and the button that sends
// the page's context. Built with the same arguments as the full panel.
class PageEditorStandIn final : public QWidget {
    Q_OBJECT
public:
    PageEditorStandIn(PageBinding binding, std::function<void(const Page&)> onSendContext, QWidget* parent = nullptr);

    const PageBinding& binding() const { return m_binding; }
    QLineEdit* titleField() const { return m_title; }
    QPushButton* sendButton() const { return m_send; }
    QString statusText() const;

private:
    void refreshStatus();

    PageBinding m_binding;
    std::function<void(const Page&)> m_onSendContext;
    QLineEdit* m_title = nullptr;
    QPushButton* m_send = nullptr;
    QLabel* m_status = nullptr;
};

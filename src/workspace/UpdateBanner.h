#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// The yellow bar above the workspace that announces a newer version and opens the download page.
// It has no close button: once shown it stays for the run.
class UpdateBanner final : public QWidget {
    Q_OBJECT
public:
    using UrlOpener = std::function<void(const QUrl&)>;

    // The download page is the build's setting unless a test hands in another address.
    explicit UpdateBanner(const QString& version, QWidget* parent = nullptr);

    void setVersion(const QString& version);
    QString titleText() const;

    void setDownloadAddress(const QString& address);
    void setUrlOpener(UrlOpener opener);

    // The "Download" button's action: opens the download page when its address is an http or
    // https address; otherwise nothing happens. The banner itself does not change.
    void openDownloadPage();

    static const QColor& systemYellow();

private:
    QLabel* m_title = nullptr;
    QPushButton* m_download = nullptr;
    QString m_downloadAddress;
    UrlOpener m_openUrl;
};

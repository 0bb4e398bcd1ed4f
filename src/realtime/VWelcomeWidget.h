// The start panel floating over the realtime view after start-up: a title bar with a close
// button, the start page (the local copy the start-page mirror keeps, or a small built-in page
// linking to the online one), the six most recent scenes as buttons with thumbnails, "Open
// Scene", "Import Model" and "Show at start up". A compact layout keeps only the recent scenes
// and the buttons, for views smaller than the panel.
#pragma once
#include <QFrame>
#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>
#include <QUrl>

class QCheckBox;
class QGridLayout;
class QPushButton;
class QTextBrowser;
class QToolButton;
class VConfigurationContext;
class VThumbnailLoaderThread;

class VWelcomeWidget : public QFrame
{
    Q_OBJECT

  public:
    // Recent scenes and the "Show at start up" flag come from the configuration (none without one).
    explicit VWelcomeWidget(VConfigurationContext* configuration);
    ~VWelcomeWidget() override;

    void setCompact(bool compact);
    bool isCompact() const { return compact; }
    // Width and height of the full layout when it was last made compact; (-1, -1) before.
    QSize savedSize() const { return fullSize; }

    // The online start page.
    static QUrl startPageUrl();
    // The folder of the local copy, or its index.html with `page`.
    static QString offlinePath(bool page);

    QTextBrowser* webView() const { return browser; }
    QMap<QString, QToolButton*> recentButtons() const { return buttons; }
    VThumbnailLoaderThread* thumbnailLoader() const { return loader; }

  signals:
    void openClicked();
    void importClicked();
    void openBIP(const QString& path);

  public slots:
    void showAgainClicked();
    void recentButtonClicked();
    // Hands http and https links to the system browser; a relative link of the mirrored page
    // shows the mirrored file it names in the panel; nothing else is opened.
    void linkClicked(const QUrl& url);
    void loadLocal();
    void thumbnailLoaded(const QString& path, const QImage& image);
    void adjustGeometry();

  private:
    QWidget* makeTitleBar();
    QWidget* makeRecentColumn();
    QWidget* makeBottomBar();
    QWidget* makeCompactBar();
    QCheckBox* makeShowCheck();
    QPushButton* makeOpenButton();
    QPushButton* makeImportButton();
    void loadBuiltInPage();

    VConfigurationContext* configuration;
    bool compact = false;
    QSize fullSize{-1, -1};
    QTextBrowser* browser = nullptr;
    QWidget* bottomBar = nullptr;
    QWidget* compactBar = nullptr;
    QGridLayout* recentGrid = nullptr;
    QMap<QString, QToolButton*> buttons;
    VThumbnailLoaderThread* loader = nullptr;
};

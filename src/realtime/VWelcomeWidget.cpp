/*
 * Builds the start panel and answers its clicks. The constructor puts together the title bar, the
 * page browser, the recent scenes and two bottom bars, one of them hidden; setCompact switches
 * between the two layouts and queues adjustGeometry. The recent buttons are kept in a map by
 * absolute path, through which pictures arriving from the loader thread find their button. Clicked
 * page links go through linkClicked, which decides between the system browser and the panel.
 */
#include "VWelcomeWidget.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VSystemHelpers.h"
#include "VThumbnailLoaderThread.h"
#include "VWebCrawler.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

constexpr int kRecentButtons = 6;
constexpr int kRecentButtonSide = 90;
// Narrower than the button's 90 pixels, so the shortened name keeps clear of its edges.
constexpr int kRecentTextWidth = 82;
const QSize kThumbnailSize(80, 70);

QFont headingFont()
{
    QFont font;
    font.setWeight(QFont::DemiBold);
    return font;
}

// Holds the place of a thumbnail until it arrives, so the text under the icon does not move. The
// fill is needed because a new pixmap's content is undefined.
QPixmap transparentPlaceholder()
{
    QPixmap pixmap(kThumbnailSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

VWelcomeWidget::VWelcomeWidget(VConfigurationContext* config) : configuration(config)
{
    setObjectName("WelcomeWidget");
    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(makeTitleBar());

    auto* content = new QVBoxLayout;
    content->setContentsMargins(10, 0, 10, 0);
    content->setSpacing(0);
    mainLayout->addLayout(content);

    browser = new QTextBrowser;
    browser->setObjectName("WelcomeWidget");
    browser->setFixedSize(400, 360);
    // Keeps the browser from following links by itself, so that linkClicked alone decides.
    browser->setOpenLinks(false);
    browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(browser, &QTextBrowser::anchorClicked, this, &VWelcomeWidget::linkClicked);
    // Needs the browser made above, as both loaders write into it.
    if (QFileInfo::exists(offlinePath(true)))
        loadLocal();
    else
        loadBuiltInPage();

    QWidget* recentColumn = makeRecentColumn();
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(browser);
    row->addSpacing(10);
    row->addWidget(recentColumn);
    content->addLayout(row);

    auto* divider = new QFrame;
    divider->setObjectName("VDividerLine");
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    // Each bar gets its own check box and buttons, since a widget can sit in only one layout.
    bottomBar = makeBottomBar();
    compactBar = makeCompactBar();
    compactBar->hide();
    content->addWidget(divider);
    content->addWidget(bottomBar);
    content->addWidget(compactBar);
}

// A QThread must not be destroyed while it runs, so the loader is asked to stop and then waited
// for. The wait has no time limit and lasts until the thread's run returns.
VWelcomeWidget::~VWelcomeWidget()
{
    if (loader) {
        loader->requestInterruption();
        loader->wait();
    }
}

QUrl VWelcomeWidget::startPageUrl()
{
    return QUrl(QStringLiteral("https://www.vistrel.com/startup/vistrel5/index.html"));
}

QString VWelcomeWidget::offlinePath(bool page)
{
    const QString folder = storageLocation(QStandardPaths::AppDataLocation) + "/startup/offline";
    return page ? folder + "/index.html" : folder;
}

QWidget* VWelcomeWidget::makeTitleBar()
{
    auto* bar = new QFrame;
    bar->setObjectName("WelcomeWidgetTitleBar");
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setFixedHeight(20);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(tr("Welcome to Vistrel %1").arg(VContext::kMajorVersion));
    title->setObjectName("WelcomeWidgetTitle");
    title->setFont(headingFont());
    auto* close = new QToolButton;
    close->setObjectName("FlatButton");
    close->setAutoRaise(true);
    QIcon icon;
    // An auto-raised tool button draws the Active picture under the pointer and the Normal one
    // otherwise.
    icon.addFile(":ui/widgets/close_icon_inactive.png", QSize(20, 20), QIcon::Normal);
    icon.addFile(":ui/widgets/close_icon_hover.png", QSize(20, 20), QIcon::Active);
    close->setIcon(icon);
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    layout->addStretch();
    layout->addWidget(title);
    layout->addStretch();
    layout->addWidget(close);
    layout->addSpacing(3);
    return bar;
}

QWidget* VWelcomeWidget::makeRecentColumn()
{
    recentGrid = new QGridLayout;
    recentGrid->setContentsMargins(0, 0, 0, 0);
    recentGrid->setSpacing(20);
    // Without a configuration the list is empty: the column then shows just its heading, and the
    // loader starts with no paths.
    const QStringList recent = configuration ? configuration->recentFiles : QStringList();
    QStringList paths;
    for (const QString& entry : recent.mid(0, kRecentButtons)) {
        const QString path = QFileInfo(entry).absoluteFilePath();
        auto* button = new QToolButton;
        button->setObjectName("WelcomeWidget");
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setFixedSize(kRecentButtonSide, kRecentButtonSide);
        button->setText(
            button->fontMetrics().elidedText(QFileInfo(path).fileName(), Qt::ElideRight, kRecentTextWidth));
        button->setIcon(QIcon(transparentPlaceholder()));
        button->setIconSize(kThumbnailSize);
        // recentButtonClicked reads the scene's path back from this tool tip, so it must stay the
        // bare, full path.
        button->setToolTip(QDir::toNativeSeparators(path));
        connect(button, &QToolButton::clicked, this, &VWelcomeWidget::recentButtonClicked);
        // Taken before the insert, so it counts from 0 and fills two columns row by row: index 3
        // goes to row 1, column 1.
        const int index = int(buttons.size());
        buttons.insert(path, button);
        paths << path;
        recentGrid->addWidget(button, index / 2, index % 2);
    }

    loader = new VThumbnailLoaderThread(paths, this);
    // Connected before the start, so no early result is missed. The queued connection brings each
    // picture to the GUI thread, where widgets and pixmaps must be handled.
    connect(loader, &VThumbnailLoaderThread::thumbnailLoaded, this, &VWelcomeWidget::thumbnailLoaded,
            Qt::QueuedConnection);
    loader->start(QThread::InheritPriority);

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(10, 0, 10, 10);
    auto* heading = new QLabel(tr("Recently Opened"));
    heading->setFont(headingFont());
    heading->setFixedHeight(28);
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(heading);
    layout->addLayout(recentGrid);
    layout->addStretch();
    return column;
}

QCheckBox* VWelcomeWidget::makeShowCheck()
{
    auto* check = new QCheckBox(tr("Show at start up"));
    check->setObjectName("WelcomeWidgetShowCheck");
    check->setChecked(true);
    // clicked follows the user's clicks but not setChecked, so ticking the box above does not
    // write to the configuration.
    connect(check, &QCheckBox::clicked, this, &VWelcomeWidget::showAgainClicked);
    return check;
}

QPushButton* VWelcomeWidget::makeOpenButton()
{
    auto* button = new QPushButton(tr("Open Scene"));
    // Passes the click on as the panel's own signal; the panel opens nothing itself.
    connect(button, &QPushButton::clicked, this, &VWelcomeWidget::openClicked);
    return button;
}

QPushButton* VWelcomeWidget::makeImportButton()
{
    auto* button = new QPushButton(tr("Import Model"));
    connect(button, &QPushButton::clicked, this, &VWelcomeWidget::importClicked);
    return button;
}

QWidget* VWelcomeWidget::makeBottomBar()
{
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 12, 15, 15);
    layout->addWidget(makeShowCheck(), 0, Qt::AlignLeft);
    layout->addSpacing(10);
    layout->addStretch();
    layout->addWidget(makeImportButton(), 0, Qt::AlignRight);
    layout->addSpacing(20);
    layout->addWidget(makeOpenButton(), 0, Qt::AlignRight);
    return bar;
}

QWidget* VWelcomeWidget::makeCompactBar()
{
    auto* bar = new QWidget;
    auto* outer = new QVBoxLayout(bar);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(20, 15, 0, 15);
    grid->setSpacing(20);
    grid->addWidget(makeImportButton(), 0, 0, Qt::AlignHCenter);
    grid->addWidget(makeOpenButton(), 0, 1, Qt::AlignHCenter);
    grid->addWidget(makeShowCheck(), 1, 0, 1, 2);
    outer->addLayout(grid);
    return bar;
}

void VWelcomeWidget::loadBuiltInPage()
{
    const QString address = startPageUrl().toString();
    // One arg call fills all four places at once, so a "%" sequence inside a translated text is
    // not taken for a place. The texts are escaped because they become HTML.
    browser->setHtml(QStringLiteral("<h3>%1</h3><p>%2</p><p><a href=\"%3\">%4</a></p>")
                         .arg(tr("Welcome to Vistrel %1").arg(VContext::kMajorVersion).toHtmlEscaped(),
                              tr("News, tutorials and tips are on the start page.").toHtmlEscaped(),
                              address.toHtmlEscaped(), tr("Open the start page").toHtmlEscaped()));
}

void VWelcomeWidget::setCompact(bool on)
{
    // Also protects fullSize: a second call with true would otherwise store the compact size over
    // the full one.
    if (compact == on)
        return;
    if (on) {
        fullSize = size();
        browser->hide();
        bottomBar->hide();
        compactBar->show();
        resize(0, 0);
    } else {
        browser->show();
        bottomBar->show();
        compactBar->hide();
    }
    compact = on;
    // Queued, so the size is worked out after the widgets shown and hidden above have reached the
    // layout. Going back to the full layout uses the size hint too; fullSize is only kept for
    // savedSize.
    QMetaObject::invokeMethod(this, &VWelcomeWidget::adjustGeometry, Qt::QueuedConnection);
}

void VWelcomeWidget::showAgainClicked()
{
    // The sender tells which bar's check box was clicked; called directly, the slot has no sender
    // and changes nothing.
    auto* check = qobject_cast<QCheckBox*>(sender());
    if (check && configuration)
        configuration->set(&VConfigurationContext::showWelcomeWindow, check->isChecked());
}

void VWelcomeWidget::recentButtonClicked()
{
    auto* button = qobject_cast<QToolButton*>(sender());
    if (!button)
        return;
    // Read first, then the panel closes, so it is already out of view when a receiver opens the
    // scene.
    const QString path = button->toolTip();
    close();
    emit openBIP(path);
}

void VWelcomeWidget::linkClicked(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https") {
        QDesktopServices::openUrl(url);
        return;
    }
    // A relative link of the mirrored page names a file the mirror holds beside it: shown in
    // the panel, as the page itself is. Nothing outside the mirror is opened.
    const QString link = url.toString(QUrl::RemoveFragment | QUrl::RemoveQuery);
    // The built-in page is set as text and has no source address, so relative links lead nowhere
    // from it.
    const QUrl shown = browser->source();
    if (!shown.isLocalFile() || !VWebCrawler::isLocalLink(link))
        return;
    const QFileInfo file(QFileInfo(shown.toLocalFile()).dir().filePath(link));
    // Canonical paths have links and ".." resolved and are empty for what does not exist. An empty
    // mirror must be refused, since the prefix would shrink to "/". The added slash keeps
    // "offline.old/a.html" from matching "offline".
    const QString mirror = QFileInfo(offlinePath(false)).canonicalFilePath();
    if (file.isFile() && !mirror.isEmpty() && file.canonicalFilePath().startsWith(mirror + QLatin1Char('/')))
        browser->setSource(QUrl::fromLocalFile(file.canonicalFilePath()));
}

void VWelcomeWidget::loadLocal()
{
    const QUrl page = QUrl::fromLocalFile(offlinePath(true));
    // The same address is not read again by setSource; a new copy must be.
    if (browser->source() == page)
        browser->reload();
    else
        browser->setSource(page, QTextDocument::HtmlResource);
}

void VWelcomeWidget::thumbnailLoaded(const QString& path, const QImage& image)
{
    QToolButton* button = buttons.value(path);
    if (!button || image.isNull())
        return;
    // Fits the picture into 80 by 70 without distortion: 400 by 200 becomes 80 by 40. An unknown
    // path or a null image has already returned, leaving the placeholder.
    const QImage scaled = image.scaled(button->iconSize(), Qt::KeepAspectRatio, Qt::FastTransformation);
    button->setIcon(QIcon(QPixmap::fromImage(scaled)));
}

// The size hint leaves hidden widgets out, so one call serves both layouts.
void VWelcomeWidget::adjustGeometry()
{
    resize(sizeHint());
}

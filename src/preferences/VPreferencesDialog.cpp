/*
 * Builds the six preference pages, shows them through a title list beside a stack, and carries
 * saving or cancelling to each of them. List rows and stack indices are filled in the same order,
 * so a row number selects its page directly. Saving runs apply() on the pages, then collects their
 * restart wishes, then saves the configuration; cancelling only calls cancel() on them. The window
 * geometry is read at construction and stored at destruction.
 */
#include "VPreferencesDialog.h"

#include "VAdvancedPage.h"
#include "VColorManagementPage.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VFolderPage.h"
#include "VGeneralPage.h"
#include "VInterfacePage.h"
#include "VPluginPage.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace
{
const char kGeometryKey[] = "VPreferencesDialog.geometry";
}

VPreferencesDialog::VPreferencesDialog(VContext* context, QWidget* parent) : QDialog(parent), context(context)
{
    setWindowTitle(tr("Preferences"));
    setWindowFlags(Qt::Tool);

    auto* pluginPage = new VPluginPage(context);
    stack = new QStackedWidget;
    // The order of these addWidget() calls sets both the order of the titles and the order in
    // which accept() applies the pages.
    stack->addWidget(new VGeneralPage(context));
    interfacePage = new VInterfacePage(context);
    stack->addWidget(interfacePage);
    folderPage = new VFolderPage(context);
    stack->addWidget(folderPage);
    stack->addWidget(pluginPage);
    stack->addWidget(new VColorManagementPage(context));
    stack->addWidget(new VAdvancedPage(context));

    list = new QListWidget;
    list->setObjectName(QStringLiteral("VDarkListWidget"));
    // The cast relies on the stack holding nothing but VPreferencesPage objects.
    for (int i = 0; i < stack->count(); ++i)
        list->addItem(static_cast<VPreferencesPage*>(stack->widget(i))->name());
    // Needs the titles in place, as it measures them.
    fitListWidth();
    list->setCurrentRow(0);
    stack->setCurrentIndex(0);

    auto* save = new QPushButton(tr("Save changes"));
    auto* cancelButton = new QPushButton(tr("Cancel"));
    // Dialog buttons are auto-default in Qt; without this, Enter in an input field could press one
    // of the two.
    save->setAutoDefault(false);
    cancelButton->setAutoDefault(false);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 5, 0);
    outer->addWidget(list);
    auto* column = new QVBoxLayout;
    column->addWidget(stack);
    column->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancelButton);
    column->addLayout(buttons);
    column->addSpacing(5);
    outer->addLayout(column, 1);

    connect(list, &QListWidget::currentRowChanged, stack, &QStackedWidget::setCurrentIndex);
    connect(save, &QPushButton::clicked, this, &VPreferencesDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &VPreferencesDialog::reject);

    // The plug-in page does not fill its list when it is built, so the dialog has to ask for it
    // once.
    pluginPage->refreshList();

    const QByteArray geometry = QSettings().value(QLatin1String(kGeometryKey)).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

VPreferencesDialog::~VPreferencesDialog()
{
    // Runs after saving and cancelling alike, so a moved or resized window is remembered in both
    // cases.
    QSettings().setValue(QLatin1String(kGeometryKey), saveGeometry());
}

// At least 80 pixels, else the widest title plus 30; titles are right-aligned.
void VPreferencesDialog::fitListWidth()
{
    // A widest title of 70 pixels gives 100; one of 40 would give 70, so 80 stays.
    int width = 80;
    const QFontMetrics metrics(list->font());
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        width = std::max(width, metrics.boundingRect(item->text()).width() + 30);
        item->setTextAlignment(Qt::AlignRight);
    }
    list->setFixedWidth(width);
    list->setFrameShape(QFrame::Panel);
    list->setFrameShadow(QFrame::Raised);
    list->setSpacing(3);
}

void VPreferencesDialog::accept()
{
    // In list order: the colour-management page stores the gamma preference before the
    // advanced page hands it to the widgets.
    for (int i = 0; i < stack->count(); ++i)
        if (auto* page = qobject_cast<VPreferencesPage*>(stack->widget(i)))
            page->apply();
    // Read only after the loop, because the pages set their restart flag in apply().
    if (folderPage && folderPage->restartRequired())
        restartRequestedFlag = true;
    if (interfacePage && interfacePage->restartRequired())
        restartRequestedFlag = true;
    // Saved once, after the last page has written its values.
    if (auto* config = context ? context->configuration() : nullptr)
        config->save(); // reports its own failure
    done(QDialog::Accepted);
}

void VPreferencesDialog::reject()
{
    // Nothing is written to the configuration file on this path, and restartRequested() stays
    // false.
    for (int i = 0; i < stack->count(); ++i)
        if (auto* page = qobject_cast<VPreferencesPage*>(stack->widget(i)))
            page->cancel();
    done(QDialog::Rejected);
}

/*
 * Shows the host's plug-ins in a checkable list and, below it, the details of the one picked.
 * refreshList() stores each plug-in's id in its row; the two list handlers look the plug-in up
 * again by that id and pass it to showDetails(), which remembers it for the settings button. A
 * changed check mark is carried out in the click handler, which also has the host store its
 * settings, so nothing waits for the dialog's save. Without a host the list stays empty and the
 * list handlers do nothing.
 */
#include "VPluginPage.h"

#include "VContext.h"
#include "VPlugin.h"
#include "VPluginContext.h"
#include "VPluginInterface.h"

#include <QDialog>
#include <QFontMetrics>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// In pixels, measured with the label's own font.
constexpr int kElideWidth = 380;
constexpr int32_t kAllTypes = 15;

// Cuts a text wider than kElideWidth with an ellipsis and keeps the whole text as the tooltip. The
// font must be set before this call, because the cut is not made again later.
void showElided(QLabel* label, const QString& text, Qt::TextElideMode mode)
{
    label->setText(QFontMetrics(label->font()).elidedText(text, mode, kElideWidth));
    label->setToolTip(text);
}

QLabel* namedLabel(const char* objectName)
{
    auto* label = new QLabel;
    label->setObjectName(QLatin1String(objectName));
    return label;
}

} // namespace

VPluginPage::VPluginPage(VContext* context) : VPreferencesPage(context)
{
    auto* outer = new QGroupBox(tr("Plugins"));
    auto* outerLayout = new QVBoxLayout(outer);
    list = new QListWidget;
    list->setObjectName(QStringLiteral("plugins"));
    list->setFixedHeight(150);
    outerLayout->addWidget(list);
    // Creates the details box, so it has to run before that box is added to the layout.
    buildDetails();
    outerLayout->addWidget(details);
    auto* emptyRow = new QHBoxLayout;
    emptyRow->setContentsMargins(0, 0, 0, 0);
    outerLayout->addLayout(emptyRow);
    outerLayout->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(outer);

    connect(list, &QListWidget::currentItemChanged, this, &VPluginPage::onPluginSelected);
    connect(list, &QListWidget::itemClicked, this, &VPluginPage::onPluginClicked);
}

void VPluginPage::buildDetails()
{
    details = new QGroupBox;
    details->setObjectName(QStringLiteral("details"));
    details->hide();
    auto* layout = new QVBoxLayout(details);
    nameLabel = namedLabel("name");
    layout->addWidget(nameLabel);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setMaximumHeight(5);
    layout->addWidget(line);

    idLabel = namedLabel("id");
    typeLabel = namedLabel("type");
    statusLabel = namedLabel("status");
    QFont bold = font();
    bold.setBold(true);
    statusLabel->setFont(bold);
    fileLabel = namedLabel("file");
    capabilitiesLabel = namedLabel("capabilities");
    auto* form = new QFormLayout;
    form->addRow(tr("ID:"), idLabel);
    form->addRow(tr("Type:"), typeLabel);
    form->addRow(tr("Status:"), statusLabel);
    form->addRow(tr("File:"), fileLabel);
    form->addRow(tr("Capabilities:"), capabilitiesLabel);
    layout->addLayout(form);

    descriptionLabel = namedLabel("description");
    descriptionLabel->setWordWrap(true);
    layout->addWidget(descriptionLabel);
    settingsButton = new QPushButton(tr("Settings"));
    settingsButton->setObjectName(QStringLiteral("settings"));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(settingsButton);
    buttonRow->addStretch();
    layout->addLayout(buttonRow);
    layout->addStretch();
    connect(settingsButton, &QPushButton::clicked, this, &VPluginPage::onPluginSettingsClicked);
}

VPluginContext* VPluginPage::host() const
{
    return context->plugins();
}

// Starts from nothing: the old pick is forgotten before the host loads its plug-ins, so the
// settings button cannot act on an earlier one. clear() may report a change to a null current
// item, which onPluginSelected() ignores.
void VPluginPage::refreshList()
{
    list->clear();
    details->hide();
    selected = nullptr;
    VPluginContext* plugins = host();
    if (!plugins)
        return;
    plugins->loadPlugins();
    for (VPlugin* plugin : plugins->pluginsOfType(kAllTypes, false)) {
        auto* item = new QListWidgetItem(plugin->name());
        item->setData(Qt::UserRole, plugin->id());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Setting the state in code switches no plug-in, since only a click on the item is
        // connected to the switching.
        item->setCheckState(plugin->isEnabled() ? Qt::Checked : Qt::Unchecked);
        list->addItem(item);
    }
}

void VPluginPage::showDetails(VPlugin* plugin)
{
    selected = plugin;
    details->show();
    nameLabel->setText(plugin->name());
    showElided(idLabel, plugin->id(), Qt::ElideRight);
    typeLabel->setText(plugin->typeName());
    // Cut on the left, so the file name at the end of a long path stays readable.
    showElided(fileLabel, plugin->libraryPath(), Qt::ElideLeft);
    statusLabel->setText(plugin->isLoaded() ? tr("Loaded") : tr("Unloaded"));
    showElided(capabilitiesLabel, plugin->capabilitiesText(), Qt::ElideRight);
    descriptionLabel->setText(plugin->description());
    // The plug-in must be loaded, be auto-loaded or enabled, and report the settings capability. A
    // loaded plug-in that is neither auto-loaded nor enabled gets no button, even with that
    // capability.
    const bool offersSettings = plugin->isLoaded() && (plugin->isAutoLoad() || plugin->isEnabled()) &&
                                (plugin->capabilities() & PluginCapabilitySettingsDialog);
    settingsButton->setVisible(offersSettings);
}

void VPluginPage::onPluginSelected(QListWidgetItem* current, QListWidgetItem*)
{
    VPluginContext* plugins = host();
    if (!current || !plugins)
        return;
    if (VPlugin* plugin = plugins->findPlugin(current->data(Qt::UserRole).toString(), 0))
        showDetails(plugin);
}

void VPluginPage::onPluginClicked(QListWidgetItem* item)
{
    VPluginContext* plugins = host();
    if (!item || !plugins)
        return;
    VPlugin* plugin = plugins->findPlugin(item->data(Qt::UserRole).toString(), 0);
    if (!plugin)
        return;
    // Qt toggles the box before it reports the click, so this is already the wanted state. A click
    // beside the box leaves it equal to isEnabled(), and neither branch runs.
    const bool checked = item->checkState() == Qt::Checked;
    if (checked && !plugin->isEnabled()) {
        plugins->enablePlugin(plugin);
        // Refused (a wrong version): the box goes back.
        if (!plugin->isEnabled())
            item->setCheckState(Qt::Unchecked);
    } else if (!checked && plugin->isEnabled()) {
        plugins->disablePlugin(plugin);
    }
    plugins->storeSettings();
    // Enabling or disabling can change the status text and the settings button, and a click on the
    // row that is already current reports no selection change, so the details are filled again
    // here.
    showDetails(plugin);
}

void VPluginPage::onPluginSettingsClicked()
{
    if (!selected)
        return;
    VPluginInterface* pluginInterface = selected->instance();
    if (!pluginInterface)
        return;
    // Starts as null because the result of getValue() is not looked at: a plug-in that fills in no
    // dialog is recognised by the pointer still being null.
    QDialog* dialog = nullptr;
    pluginInterface->getValue(VPluginInterface::GetSettingsDialog, &dialog);
    if (!dialog)
        return;
    // Blocks until the plug-in's dialog is closed; the page then owns the dialog and deletes it.
    dialog->exec();
    delete dialog;
}

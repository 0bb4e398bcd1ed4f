/*
 * Shows the configured folders as one row each and lets the user move them together under one root
 * or one by one. The constructor builds the rows from a table, fillRows() loads the configuration
 * into them, and radioClicked() decides which of them can be edited. Folder clicks change only the
 * rows; apply() then writes the rows to the configuration and asks about a restart. A row with a
 * single folder keeps its pending value in its line edit, while a list row keeps it in `list` and
 * uses the edit only for display.
 */
#include "VFolderPage.h"

#include "VConfigurationContext.h"
#include "VConfigureFolders.h"
#include "VFolderButton.h"
#include "VPromptService.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{

// For display only: the list "/a", "/b" becomes "/a;b"-style text with the full paths, and it is
// not split back into entries.
QString joinedPaths(const VFolderList& list)
{
    QStringList paths;
    for (const VFolderEntry& entry : list)
        paths << entry.path;
    return paths.join(QLatin1Char(';'));
}

// Compares entry by entry in order, so the same folders in another order count as a change.
bool sameList(const VFolderList& a, const VFolderList& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].path != b[i].path || a[i].readOnly != b[i].readOnly || a[i].isDefault != b[i].isDefault)
            return false;
    return true;
}

} // namespace

VFolderPage::VFolderPage(VContext* context) : VPreferencesPage(context)
{
    allRadio = new QRadioButton(tr("Specify location for all folders"));
    customizeRadio = new QRadioButton(tr("Customize each folder"));

    using C = VConfigurationContext;
    // `single` and `list` are pointers to configuration members; each table line sets one and
    // leaves the other null, and the rest of the page tells the two kinds of row apart by that.
    struct Row {
        const char* label;
        const char* name;
        QString C::*single;
        VFolderList C::*list;
    };
    // Resources must stay the first entry, because the grid code below places the customize radio
    // after one row. The name serves as the folder name under the root and as the object name, so
    // it is not translated; the label is.
    const Row table[] = {
        {QT_TR_NOOP("Resources"), "Resources", &C::resourceRootFolder, nullptr},
        {QT_TR_NOOP("Textures"), "Textures", nullptr, &C::textureFolders},
        {QT_TR_NOOP("Backplates"), "Backplates", nullptr, &C::backplateFolders},
        {QT_TR_NOOP("Environments"), "Environments", nullptr, &C::environmentFolders},
        {QT_TR_NOOP("Materials"), "Materials", nullptr, &C::materialFolders},
        {QT_TR_NOOP("Renderings"), "Renderings", &C::screenshotFolder, nullptr},
        {QT_TR_NOOP("Scenes"), "Scenes", &C::sceneFolder, nullptr},
        {QT_TR_NOOP("Animations"), "Animations", &C::animationFolder, nullptr},
        {QT_TR_NOOP("Material Templates"), "MaterialTemplates", nullptr, &C::materialTemplateFolders},
        {QT_TR_NOOP("Colors"), "Colors", nullptr, &C::colorFolders},
    };

    auto* grid = new QGridLayout;
    grid->addWidget(allRadio, 0, 0, 1, 2);
    int gridRow = 1;
    for (const Row& entry : table) {
        // Reached once, after Resources took grid row 1. The radio goes to row 2 and the hint to
        // row 3, so Textures lands in row 4 and Colors, the last entry, in row 12.
        if (gridRow == 2) {
            grid->addWidget(customizeRadio, 2, 0, 1, 2);
            auto* hint =
                new QLabel(tr("Click on a folder button to add a shared folder or to change folder location "
                              "for a specific resource."));
            QFont italic = hint->font();
            italic.setItalic(true);
            hint->setFont(italic);
            hint->setWordWrap(true);
            grid->addWidget(hint, 3, 1);
            gridRow = 4;
        }
        VFolderRow row = makeRow(QString::fromLatin1(entry.name), entry.single, entry.list);
        grid->addWidget(new QLabel(tr(entry.label)), gridRow, 0);
        grid->addLayout(row.layout, gridRow, 1);
        rows.append(row);
        ++gridRow;
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();

    // clicked() comes only from the user, not from setChecked(), which is why fillRows() calls
    // radioClicked() itself.
    connect(allRadio, &QRadioButton::clicked, this, &VFolderPage::radioClicked);
    connect(customizeRadio, &QRadioButton::clicked, this, &VFolderPage::radioClicked);
    fillRows();
}

VFolderRow VFolderPage::makeRow(const QString& rowName, QString VConfigurationContext::*single,
                                VFolderList VConfigurationContext::*list)
{
    VFolderRow row;
    row.name = rowName;
    row.singleKey = single;
    row.listKey = list;
    row.layout = new QHBoxLayout;
    row.layout->setSpacing(0);
    row.edit = new QLineEdit;
    row.edit->setObjectName(rowName);
    // The text changes only through the folder dialogs and the page's own code, so apply() can
    // store it as it stands.
    row.edit->setReadOnly(true);
    row.edit->setMinimumWidth(150);
    row.button = makeFolderButton();
    row.button->setObjectName(rowName + QStringLiteral("Button"));
    row.layout->addWidget(row.edit);
    row.layout->addSpacing(3);
    row.layout->addWidget(row.button);
    connect(row.button, &QPushButton::clicked, this, &VFolderPage::folderClicked);
    return row;
}

// With the root "/work" and the row "Textures" this gives "/work/Textures", written with the
// platform's separators.
QString VFolderPage::underRoot(const QString& root, const VFolderRow& row) const
{
    return QDir::toNativeSeparators(QDir(root).filePath(row.name));
}

void VFolderPage::showRow(const VFolderRow& row, const QString& text, const QString& tip)
{
    row.edit->setText(text);
    row.edit->setToolTip(tip);
    // Shows the start of a path that is too long for the edit, not its end.
    row.edit->setCursorPosition(0);
}

void VFolderPage::showList(const VFolderRow& row)
{
    const QString paths = joinedPaths(row.list);
    showRow(row, paths, paths);
}

// Derives the root from the output folders, fills in what is empty and decides the radio.
// The initial lists are copied after the empty lists got their default entry, so opening
// and saving without a change counts nothing as changed.
void VFolderPage::fillRows()
{
    VConfigurationContext& config = configuration();
    QString root = QStringLiteral(".");
    // The last output folder that is not empty wins: a screenshot folder "/work/Renderings" gives
    // "/work", but a set animation folder replaces that with its own parent. With all three empty
    // the root stays ".".
    for (const VFolderRow& row : rows)
        if (row.singleKey && !isResourceRow(row) && !(config.*row.singleKey).isEmpty())
            root = QFileInfo(config.*row.singleKey).absolutePath();
    root = QDir::toNativeSeparators(root);
    config.set(&VConfigurationContext::resourceRootFolder, root);

    bool allUnderRoot = true;
    // The rows are taken by reference, as the loop fills `list` and `initialList` in the stored
    // rows themselves.
    for (VFolderRow& row : rows) {
        if (isResourceRow(row)) {
            showRow(row, root, root);
            continue;
        }
        const QString expected = underRoot(root, row);
        if (row.singleKey) {
            // An empty setting gets its default first, so it passes the comparison below and does
            // not switch the page to the customize radio.
            if ((config.*row.singleKey).isEmpty())
                config.set(row.singleKey, expected);
            if (config.*row.singleKey != expected)
                allUnderRoot = false;
            const QString shown = QDir::toNativeSeparators(config.*row.singleKey);
            showRow(row, shown, shown);
        } else {
            // A list's only folder is its default folder (a list needs exactly one).
            row.list = config.*row.listKey;
            if (row.list.isEmpty()) {
                row.list.append(VFolderEntry{expected, false, true});
                config.set(row.listKey, row.list);
            }
            // A second folder in a list is enough to select the customize radio, even when the
            // first one lies under the root.
            if (!(row.list.size() == 1 && row.list.first().path == expected))
                allUnderRoot = false;
            row.initialList = row.list;
            showList(row);
        }
    }
    (allUnderRoot ? allRadio : customizeRadio)->setChecked(true);
    // Sets the enabled state to match the radio just checked, which sends no clicked().
    radioClicked();
}

// Reads the edit and not the configuration, so a root picked a moment ago counts before apply()
// has stored it.
QString VFolderPage::resourceRoot() const
{
    for (const VFolderRow& row : rows)
        if (isResourceRow(row))
            return row.edit->text();
    return QString();
}

void VFolderPage::radioClicked()
{
    const bool customize = customizeRadio->isChecked();
    for (const VFolderRow& row : rows) {
        // The Resources row works the opposite way to the others: it is open while all folders
        // share the root and closed while each is set on its own.
        const bool enabled = isResourceRow(row) ? !customize : customize;
        row.edit->setEnabled(enabled);
        row.button->setEnabled(enabled);
    }
}

void VFolderPage::folderClicked()
{
    // Points into `rows`, so that a list edited in the dialog is the one apply() stores. The
    // pointer stays valid because rows are appended only in the constructor.
    VFolderRow* clicked = nullptr;
    for (VFolderRow& row : rows)
        if (row.button == sender())
            clicked = &row;
    if (!clicked)
        return;

    if (clicked->listKey) {
        // The result of exec() is not looked at; the row's text is rebuilt from its list either
        // way.
        VConfigureFolders dialog(&clicked->list, this);
        dialog.exec();
        showList(*clicked);
        return;
    }
    const QString folder = VPromptService::existingDirectory(this, tr("Folder"), clicked->edit->text());
    // An empty result means no folder was chosen, and the row keeps its text.
    if (!folder.isEmpty()) {
        clicked->edit->setText(QDir::toNativeSeparators(folder));
        clicked->edit->setToolTip(folder);
        clicked->edit->setCursorPosition(0);
    }
    if (!isResourceRow(*clicked))
        return;
    // A new root moves the displayed paths of the other rows along. For list rows only the text
    // changes here; apply() builds their lists from the root while the first radio is checked.
    const QString root = resourceRoot();
    for (const VFolderRow& row : rows)
        if (!isResourceRow(row)) {
            const QString path = underRoot(root, row);
            showRow(row, path, path);
        }
}

// mkpath() also creates missing parent folders. A failure only brings a warning; the path stays
// stored in the configuration.
void VFolderPage::createFolder(const QString& path)
{
    if (QDir(path).exists() || QDir().mkpath(path))
        return;
    VPromptService::warning(tr("Failed to create new folder: %1").arg(path), this, tr("Folder"));
}

// Everything is stored before the question is asked, so the answer decides only about the restart
// and not about the folders.
void VFolderPage::apply()
{
    const bool all = allRadio->isChecked();
    const QString root = resourceRoot();
    VConfigurationContext& config = configuration();
    bool changed = false;
    for (VFolderRow& row : rows) {
        const bool underRootNow = all && !isResourceRow(row);
        if (row.singleKey) {
            if (underRootNow)
                row.edit->setText(underRoot(root, row));
            // For a single folder, the return value of set() tells whether it counts as changed.
            if (config.set(row.singleKey, row.edit->text()))
                changed = true;
            createFolder(config.*row.singleKey);
        } else {
            // In this mode whatever the list held is replaced by one entry, writable and marked as
            // default, such as "/work/Textures" for the root "/work".
            if (underRootNow)
                row.list = VFolderList{VFolderEntry{underRoot(root, row), false, true}};
            config.set(row.listKey, row.list);
            // Compared with the copy taken in fillRows(), so the default entry added there is not
            // reported as a change by the user.
            if (!sameList(row.list, row.initialList))
                changed = true;
        }
    }
    // Without a change there is no question, and restartRequiredFlag keeps its value.
    if (!changed)
        return;
    const QString text = tr("Changes to folder preferences are not updated until Vistrel is restarted.") +
                         QLatin1Char('\n') + tr("Would you like to restart now?");
    VPromptService::Question question;
    question.title = tr("Folder changes");
    question.text = text;
    question.buttons = VPromptService::Yes | VPromptService::No;
    question.defaultButton = VPromptService::No;
    restartRequiredFlag = VPromptService::current().ask(question, this) == VPromptService::Yes;
}

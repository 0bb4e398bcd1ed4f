/*
 * Shows the log as a list with one coloured row per entry and lets the user copy it or save it to
 * a text file. The constructor builds the widgets, fills the list from the log's history and then
 * connects to the log's signals. New entries and full rebuilds both pass through onEntry, so the
 * level filter and the row limit are applied in one place. Copying and saving read the rows of the
 * list and not the history, so they give what the window holds. With a null context the window
 * still opens, but stays empty.
 */
#include "VLogWindow.h"

#include "VContext.h"
#include "VLogContext.h"
#include "VPromptService.h"
#include "VSystemHelpers.h"
#include "VTextFormat.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTextStream>
#include <QVBoxLayout>

namespace
{

// Written by the destructor and read by the constructor, so size and position survive a restart.
const char* const kGeometryKey = "VLogWindow.geometry";

struct LevelColours {
    Qt::GlobalColor background;
    Qt::GlobalColor text;
};

// Levels without a case of their own get black text on grey, so a new level still shows up without
// a change here.
LevelColours coloursOf(int level)
{
    switch (level) {
    case LogEntry::Information:
        return {Qt::white, Qt::black};
    case LogEntry::Warning:
        return {Qt::yellow, Qt::black};
    case LogEntry::Critical:
        return {Qt::red, Qt::black};
    case LogEntry::Fatal:
        return {Qt::black, Qt::red};
    default:
        return {Qt::gray, Qt::black};
    }
}

} // namespace

VLogWindow::VLogWindow(VContext* context, QWidget* parent)
    : QDialog(parent, Qt::Tool), context(context), showCritical(new QCheckBox(this)),
      entries(new QListWidget(this)), copyButton(new QPushButton(this)), saveButton(new QPushButton(this)),
      closeButton(new QPushButton(this)), legend(new QLabel(this))
{
    entries->setSelectionMode(QAbstractItemView::ExtendedSelection);
    entries->setFlow(QListView::TopToBottom);
    QFont font = entries->font();
    font.setPixelSize(10);
    entries->setFont(font);

    connect(copyButton, &QPushButton::clicked, this, &VLogWindow::onCopy);
    connect(saveButton, &QPushButton::clicked, this, &VLogWindow::onSave);
    connect(closeButton, &QPushButton::clicked, this, &VLogWindow::onClose);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(copyButton);
    buttons->addWidget(saveButton);
    buttons->addWidget(closeButton);
    buttons->addStretch();

    // Ticked before the signal is connected, so taking over the log's setting does not write it
    // back to the log.
    showCritical->setChecked(log() && log()->showCritical());
    connect(showCritical, &QCheckBox::stateChanged, this, &VLogWindow::onShowCriticalChanged);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(legend);
    layout->addWidget(entries);
    layout->addWidget(showCritical);
    layout->addLayout(buttons);
    retranslate();

    // Without usable stored geometry, as on the first run, restoreGeometry returns false and the
    // default size is used.
    if (!restoreGeometry(QSettings().value(kGeometryKey).toByteArray()))
        resize(310, 700);
    closeButton->setFocus(Qt::OtherFocusReason);

    // Brings in the entries that were logged before this window existed.
    readd();
    if (VLogContext* logContext = log()) {
        connect(logContext, &VLogContext::logEntryAdded, this, &VLogWindow::onEntry);
        connect(logContext, &VLogContext::logThresholdChanged, this, &VLogWindow::readd);
        connect(logContext, &VLogContext::logHistoryTrimmed, this, &VLogWindow::readd);
        connect(logContext, &VLogContext::clearLog, entries, &QListWidget::clear);
        connect(logContext, &VLogContext::showWindow, this, &VLogWindow::onShow);
        connect(logContext, &VLogContext::hideWindow, this, &QWidget::hide);
    }
}

VLogWindow::~VLogWindow()
{
    QSettings().setValue(kGeometryKey, saveGeometry());
}

// Null when there is no context; callers test the result before using it.
VLogContext* VLogWindow::log() const
{
    return context ? context->log() : nullptr;
}

// Also fits the window to its contents. The constructor calls this before it restores the stored
// geometry, otherwise adjustSize would undo the restored size.
void VLogWindow::retranslate()
{
    setWindowTitle(tr("Vistrel Log Window"));
    copyButton->setText(tr("Copy to clipboard"));
    saveButton->setText(tr("Save to file"));
    closeButton->setText(tr("Close"));
    legend->setText(
        tr("The entries of the log will be colored according to their importance:\nwarning messages "
           "are yellow, critical messages are red\nand fatal messages are black."));
    showCritical->setText(tr("Show this window on critical errors"));
    adjustSize();
}

void VLogWindow::onEntry(const LogEntry& entry)
{
    VLogContext* logContext = log();
    if (!logContext || entry.level < logContext->threshold())
        return;
    // At the limit the oldest row makes room for the new one: with a limit of 500 and 500 rows,
    // row 0 goes first and the count stays 500. takeItem hands the row over to the caller, so it
    // has to be deleted here.
    if (quint64(entries->count()) == logContext->historyThreshold())
        delete entries->takeItem(0);
    auto* item =
        new QListWidgetItem(QStringLiteral("(%1) %2").arg(entry.time.toString("hh:mm:ss"), entry.text));
    const LevelColours colours = coloursOf(entry.level);
    item->setBackground(QColor(colours.background));
    item->setForeground(QColor(colours.text));
    // A fixed row height; onCopy divides by it to find how many rows fit in the view.
    item->setSizeHint(QSize(15, 15));
    entries->addItem(item);
    if (isVisible())
        entries->scrollToItem(item, QAbstractItemView::PositionAtBottom);
}

// Runs the whole history through onEntry again, so entries hidden by an old threshold can return
// and others can drop out.
void VLogWindow::readd()
{
    entries->clear();
    if (VLogContext* logContext = log()) {
        for (const LogEntry& entry : logContext->history())
            onEntry(entry);
    }
}

// The setting may have changed while the window was hidden, so the box is brought up to date
// first. If the tick changes, onShowCriticalChanged merely stores the same value again.
void VLogWindow::onShow()
{
    if (VLogContext* logContext = log())
        showCritical->setChecked(logContext->showCritical());
    show();
    activateWindow();
}

// accept() hides the dialog without deleting it; the rows stay and onShow can bring it back.
void VLogWindow::onClose(bool)
{
    accept();
}

void VLogWindow::onShowCriticalChanged(int state)
{
    if (VLogContext* logContext = log())
        logContext->setShowCritical(state == Qt::Checked);
}

// Keeps the newest row in view when the height changes.
void VLogWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (entries->count() > 0)
        entries->scrollToItem(entries->item(entries->count() - 1), QAbstractItemView::PositionAtBottom);
}

void VLogWindow::onCopy(bool)
{
    QList<QListWidgetItem*> items = entries->selectedItems();
    if (items.isEmpty() && entries->count() > 0) {
        // The last screenful of lines.
        const int lineHeight = std::max(1, entries->item(0)->sizeHint().height());
        // With a list 600 pixels high and rows of 15 this gives 40 lines, so of 100 rows the rows
        // 60 to 99 are copied.
        const int lines = entries->height() / lineHeight;
        for (int i = std::max(0, entries->count() - lines); i < entries->count(); ++i)
            items.append(entries->item(i));
    }
    // An empty list leaves the clipboard as it was.
    if (items.isEmpty())
        return;
    QString text;
    for (const QListWidgetItem* item : items)
        text += item->text() + QLatin1Char('\n');
    QGuiApplication::clipboard()->setText(text);
}

void VLogWindow::onSave(bool)
{
    const QString name =
        saveFileChooser ? saveFileChooser()
                        : VPromptService::saveFileName(this, tr("Save log to file"),
                                                       storageLocation(QStandardPaths::DocumentsLocation),
                                                       tr("Log file (*.txt)"));
    if (name.isEmpty())
        return;
    // An existing file of this name is replaced, since it is opened with Truncate.
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        VPromptService::warning(tr("Could not write log to file %1.").arg(name), this,
                                QStringLiteral("Vistrel"));
        return;
    }
    QTextStream out(&file);
    // Written in the system's local encoding and not in QTextStream's default, UTF-8.
    out.setEncoding(QStringConverter::System);
    out << "Vistrel " << 5 << "." << 0 << "." << 80 << " Log File - "
        << QDateTime::currentDateTime().toString(Qt::TextDate) << "\n";
    int versionCode = 0;
    const int kind = currentOs(versionCode);
    out << " OS: " << osDisplayName(kind, versionCode, 64) << "\n";
    out << QString(50, QLatin1Char('=')) << "\n";
    for (int i = 0; i < entries->count(); ++i)
        out << entries->item(i)->text() << "\n";
    out.flush();
    file.close();
}

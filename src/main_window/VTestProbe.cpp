/*
 * Answers questions about the program's widgets over a local socket, in JSON. A line read by serve
 * goes to answer, which picks a handler by the "op" field; the handler looks the widgets up afresh
 * through QApplication, and serve writes the reply back as one line. Nothing is cached between
 * requests, so each reply describes the moment it was made. The lookups share matches and isShown
 * for choosing widgets, and globalRect for turning local rectangles into screen positions, also
 * for widgets embedded in a graphics scene. As the handlers touch widgets, they have to run in the
 * GUI thread.
 */
#include "VTestProbe.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QWindow>
#include <QCursor>
#include <QDockWidget>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegion>
#include <QTabBar>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>

#include <cstdio>
#include <functional>

namespace
{

// A request longer than this is no request of ours: the connection is dropped.
constexpr qint64 kMaxRequestBytes = 65536;
// Answers stay small however large a list or a text is.
constexpr int kMaxItems = 2000;
// Applied to the content of text edits, to item texts and tool tips, and to whatever passes
// through plainText.
constexpr int kMaxTextChars = 4000;

// The order is x, y, width, height, so a reader has to add to get the far edge: [10, 20, 30, 40]
// spans x from 10 up to, but not including, 40.
QJsonArray rectJson(const QRect& rect)
{
    return QJsonArray{rect.x(), rect.y(), rect.width(), rect.height()};
}

// The view that shows a widget placed in a graphics scene (the panels over the realtime view),
// or null for an ordinary widget.
const QGraphicsView* sceneViewOf(const QWidget* widget)
{
    // The proxy belongs to the embedded top-level widget, so a nested child finds it only by way
    // of window().
    const QGraphicsProxyWidget* proxy = widget->window()->graphicsProxyWidget();
    if (!proxy || !proxy->scene() || proxy->scene()->views().isEmpty())
        return nullptr;
    // A scene may have several views; positions are reported for the first one.
    return proxy->scene()->views().first();
}

// Turns a rectangle in the widget's coordinates into a screen rectangle. An embedded widget has no
// screen position of its own, so the corner goes from widget to top widget, scene, viewport and
// screen. Example: corner (5,5) of a child at (10,20) in a top widget placed at scene (100,50) is
// scene (115,75); with an unscaled view whose viewport shows the scene origin at its own corner,
// on screen at (300,200), the result is (415,275). Only the corner is mapped; the size is passed
// on unchanged.
QRect globalRect(const QWidget* widget, const QRect& local)
{
    if (const QGraphicsView* view = sceneViewOf(widget)) {
        const QWidget* top = widget->window();
        const QPoint inTop = widget == top ? local.topLeft() : widget->mapTo(top, local.topLeft());
        const QPointF inScene = top->graphicsProxyWidget()->mapToScene(QPointF(inTop));
        return QRect(view->viewport()->mapToGlobal(view->mapFromScene(inScene)), local.size());
    }
    return QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

// What of the widget can be seen, in its own coordinates. Qt's visible region leaves out what
// opaque children paint over, so a widget they fill whole (a header under its viewport, a
// panel under its scroll area) has none of its own: it shows where those children show.
QRegion seenRegion(const QWidget* widget)
{
    // Most widgets are answered by this region alone; the children are walked only when it is
    // empty.
    QRegion region = widget->visibleRegion();
    if (!region.isEmpty())
        return region;
    for (const QObject* object : widget->children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        // A child that is a window, such as a dialog or popup, covers its own part of the screen
        // and says nothing about its parent. The other children's regions are shifted by their
        // position: one at (0,20) showing 100 by 30 adds the area (0,20,100,30).
        if (child && !child->isWindow() && child->isVisible())
            region += seenRegion(child).translated(child->pos());
    }
    return region;
}

// What of the widget can be seen: a widget in a graphics scene no further than its view's
// viewport shows.
QRect shownGlobalRect(const QWidget* widget)
{
    // The bounding rectangle is taken, so for a widget partly covered by another it can include
    // covered points.
    const QRect shown = globalRect(widget, seenRegion(widget).boundingRect());
    if (const QGraphicsView* view = sceneViewOf(widget)) {
        const QWidget* viewport = view->viewport();
        // The intersection is empty when the widget lies wholly outside the part of the scene on
        // view.
        return shown & globalRect(viewport, viewport->visibleRegion().boundingRect());
    }
    return shown;
}

// Drops the mnemonic marks, so "&File" becomes "File", and then cuts the length. Used for tabs and
// actions. textOf does not do this: a button captioned "&Apply" reports, and is matched by,
// "&Apply".
QString plainText(const QString& text)
{
    QString plain = text;
    plain.remove(QLatin1Char('&'));
    return plain.left(kMaxTextChars);
}

// A window's title as its frame shows it (the unsaved-changes mark resolved).
QString shownTitle(const QWidget* widget)
{
    if (widget->isWindow() && widget->windowHandle())
        return widget->windowHandle()->title();
    return widget->windowTitle();
}

// The first fitting type wins. The window title comes last, so a label shown as its own window
// still gives its label text, and a widget with no text of its own gives an empty string.
QString textOf(const QWidget* widget)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return spin->text();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return text->toPlainText().left(kMaxTextChars);
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget))
        return text->toPlainText().left(kMaxTextChars);
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    if (const auto* progress = qobject_cast<const QProgressBar*>(widget))
        return progress->text();
    if (qobject_cast<const QDockWidget*>(widget) || widget->isWindow())
        return shownTitle(widget);
    return QString();
}

// A null result means that the widget has no value; widgetJson then leaves the field out. Scroll
// bars, sliders and dials all arrive through QAbstractSlider.
QJsonValue valueOf(const QWidget* widget)
{
    if (const auto* slider = qobject_cast<const QAbstractSlider*>(widget))
        return slider->value();
    if (const auto* progress = qobject_cast<const QProgressBar*>(widget))
        return progress->value();
    // The realtime view: whether it shows a frame of its own size (see VRealtimeScene).
    if (const QVariant own = widget->property("showsFrameOfItsSize"); own.isValid())
        return own.toBool();
    return QJsonValue();
}

// False also stands for widgets that cannot be checked, so the answer alone does not tell the two
// cases apart.
bool isChecked(const QWidget* widget)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->isChecked();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->isChecked();
    return false;
}

// isVisible stays true for a widget scrolled out of its parent's area, so the seen region has to
// be non-empty as well.
bool isShown(const QWidget* widget)
{
    return widget->isVisible() && widget->window()->isVisible() && !seenRegion(widget).isEmpty();
}

// Every given field of the request must match: the object name, a class the widget is or
// inherits, its text.
bool matches(const QWidget* widget, const QJsonObject& request)
{
    const QString name = request.value(QLatin1String("name")).toString();
    const QString className = request.value(QLatin1String("class")).toString();
    // Kept as a JSON value so that a missing text differs from an empty one: "text":"" asks for
    // widgets with no text, while an empty name or class is ignored.
    const QJsonValue text = request.value(QLatin1String("text"));
    if (!name.isEmpty() && widget->objectName() != name)
        return false;
    if (!className.isEmpty() && !widget->inherits(className.toLatin1().constData()))
        return false;
    // textOf cuts the content of text edits, so for a long one the request must give exactly the
    // first 4000 characters.
    if (text.isString() && textOf(widget) != text.toString())
        return false;
    return true;
}

// "rect" is the whole widget and may reach beyond what a scroll area displays; "shown" bounds the
// part that can be seen, so a real click should be aimed there.
QJsonObject widgetJson(const QWidget* widget)
{
    QJsonObject json{
        {QLatin1String("name"), widget->objectName()},
        {QLatin1String("class"), QLatin1String(widget->metaObject()->className())},
        {QLatin1String("text"), textOf(widget)},
        {QLatin1String("toolTip"), widget->toolTip()},
        {QLatin1String("rect"), rectJson(globalRect(widget, widget->rect()))},
        {QLatin1String("shown"), rectJson(shownGlobalRect(widget))},
        {QLatin1String("enabled"), widget->isEnabled()},
        {QLatin1String("checked"), isChecked(widget)},
        {QLatin1String("focus"), widget->hasFocus()},
        {QLatin1String("window"), widget->window()->objectName()},
        {QLatin1String("windowClass"), QLatin1String(widget->window()->metaObject()->className())}};
    const QJsonValue value = valueOf(widget);
    if (!value.isUndefined() && !value.isNull())
        json.insert(QLatin1String("value"), value);
    return json;
}

// Qt promises no order for allWidgets. Callers that take the first match therefore need a request
// narrow enough to fit a single widget. The field comparison runs first, which spares the region
// walk for widgets that do not match.
QList<QWidget*> shownMatches(const QJsonObject& request)
{
    QList<QWidget*> found;
    for (QWidget* widget : QApplication::allWidgets())
        if (matches(widget, request) && isShown(widget))
            found << widget;
    return found;
}

// No match is not an error here: the reply is ok with an empty list, unlike items and actions,
// which then report a failure.
QJsonObject widgets(const QJsonObject& request)
{
    QJsonArray list;
    for (const QWidget* widget : shownMatches(request))
        list.append(widgetJson(widget));
    return {{QLatin1String("ok"), true}, {QLatin1String("widgets"), list}};
}

QJsonObject itemJson(const QAbstractItemView* view, const QModelIndex& index, int depth)
{
    // visualRect is in viewport coordinates, which is why the rectangles below are mapped from the
    // viewport and not from the view.
    const QRect local = view->visualRect(index);
    const bool selected = view->selectionModel() && view->selectionModel()->isSelected(index);
    const auto* tree = qobject_cast<const QTreeView*>(view);
    // In a tree the children and the expanded state belong to the row's first column, so a request
    // for another column still has to ask there.
    const QModelIndex first = index.siblingAtColumn(0);
    // A tree row's expander sits in the indentation left of the row's first column.
    const bool expandable = tree && view->model()->hasChildren(first);
    // Example for column 0: an item starting at x 40 with an indentation of 20 has its expander
    // from x 20, 20 wide. Views other than trees get a width of 0.
    const QRect expander(local.left() - (tree ? tree->indentation() : 0), local.top(),
                         tree ? tree->indentation() : 0, local.height());
    // expandable is true only for a tree, so the short-circuit keeps tree from being dereferenced
    // when it is null. "shown" is a yes or no here, not a rectangle as in widgetJson.
    return {{QLatin1String("expandable"), expandable},
            {QLatin1String("expanded"), expandable && tree->isExpanded(first)},
            {QLatin1String("expander"), rectJson(globalRect(view->viewport(), expander))},
            {QLatin1String("text"), index.data(Qt::DisplayRole).toString().left(kMaxTextChars)},
            {QLatin1String("toolTip"), index.data(Qt::ToolTipRole).toString().left(kMaxTextChars)},
            {QLatin1String("rect"), rectJson(globalRect(view->viewport(), local))},
            {QLatin1String("shown"), view->viewport()->rect().intersects(local)},
            {QLatin1String("selected"), selected},
            {QLatin1String("current"), view->currentIndex() == index},
            {QLatin1String("depth"), depth}};
}

// The rows a user can see or scroll to: a tree's children only under expanded rows.
QJsonArray itemsOf(const QAbstractItemView* view, int column)
{
    QJsonArray list;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return list;
    const auto* tree = qobject_cast<const QTreeView*>(view);
    // A std::function, because the lambda has to call itself by name.
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        // The limit is tested against the shared list, so once it holds 2000 rows the loops at
        // every depth end.
        for (int row = 0; row < model->rowCount(parent) && list.size() < kMaxItems; ++row) {
            const QModelIndex index = model->index(row, column, parent);
            // Skipping a hidden row skips its children too, as the descent below is never reached.
            if (tree && tree->isRowHidden(row, parent))
                continue;
            list.append(itemJson(view, index, depth));
            // Children hang on column 0 whatever column is being listed. Rows under the view's
            // root have depth 0, their children 1.
            if (tree && tree->isExpanded(index.siblingAtColumn(0)))
                walk(index.siblingAtColumn(0), depth + 1);
        }
    };
    // Starts at the view's root index, as a view may show only a branch of its model.
    walk(view->rootIndex(), 0);
    return list;
}

QJsonObject items(const QJsonObject& request)
{
    // Matches that are no item views are passed over, so a broad class such as "QWidget" still
    // works. A missing "column" reads as 0.
    for (QWidget* widget : shownMatches(request))
        if (const auto* view = qobject_cast<const QAbstractItemView*>(widget))
            return {{QLatin1String("ok"), true},
                    {QLatin1String("view"), widgetJson(view)},
                    {QLatin1String("items"), itemsOf(view, request.value(QLatin1String("column")).toInt())}};
    return {{QLatin1String("ok"), false}, {QLatin1String("error"), QLatin1String("no such item view shown")}};
}

// Tab bars are found by their own name or class or by their owner's (a tab widget's).
QJsonObject tabs(const QJsonObject& request)
{
    QJsonArray list;
    // Walks all widgets instead of using shownMatches, since the match may lie with the parent and
    // not with the bar.
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* bar = qobject_cast<QTabBar*>(widget);
        if (!bar || !isShown(bar))
            continue;
        // Lets a test use the name it gave a tab widget, whose bar is an internal child. With no
        // fields given, the tabs of every shown bar are listed.
        if (!matches(bar, request) && !(bar->parentWidget() && matches(bar->parentWidget(), request)))
            continue;
        for (int i = 0; i < bar->count(); ++i)
            list.append(QJsonObject{{QLatin1String("text"), plainText(bar->tabText(i))},
                                    {QLatin1String("bar"), bar->objectName()},
                                    {QLatin1String("owner"), bar->parentWidget()->objectName()},
                                    {QLatin1String("rect"), rectJson(globalRect(bar, bar->tabRect(i)))},
                                    {QLatin1String("current"), bar->currentIndex() == i},
                                    {QLatin1String("enabled"), bar->isTabEnabled(i)}});
    }
    return {{QLatin1String("ok"), true}, {QLatin1String("tabs"), list}};
}

// "submenu" tells a test that the entry opens a further menu, whose own entries have to be asked
// for separately.
QJsonObject actionJson(const QAction* action, const QRect& rect)
{
    return {{QLatin1String("text"), plainText(action->text())},
            {QLatin1String("rect"), rectJson(rect)},
            {QLatin1String("enabled"), action->isEnabled()},
            {QLatin1String("checked"), action->isChecked()},
            {QLatin1String("submenu"), action->menu() != nullptr}};
}

QJsonArray actionsOf(QWidget* owner)
{
    QJsonArray list;
    for (QAction* action : owner->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        // Stays null when the owner has no place for the action; the reply then holds the owner's
        // corner with width and height 0. The geometries taken below are all in the owner's
        // coordinates, as globalRect expects.
        QRect rect;
        if (auto* bar = qobject_cast<QMenuBar*>(owner))
            rect = bar->actionGeometry(action);
        else if (auto* menu = qobject_cast<QMenu*>(owner))
            rect = menu->actionGeometry(action);
        else if (auto* tools = qobject_cast<QToolBar*>(owner); tools && tools->widgetForAction(action))
            rect = tools->widgetForAction(action)->geometry();
        list.append(actionJson(action, globalRect(owner, rect)));
    }
    return list;
}

QWidget* actionOwner(const QJsonObject& request)
{
    // A given name or class is binding: if no shown menu bar, menu or tool bar fits, the answer is
    // null and not some other menu. A request with only a text does not enter this branch, and its
    // text is not looked at.
    if (!request.value(QLatin1String("name")).toString().isEmpty() ||
        !request.value(QLatin1String("class")).toString().isEmpty()) {
        for (QWidget* widget : shownMatches(request))
            if (qobject_cast<QMenuBar*>(widget) || qobject_cast<QMenu*>(widget) ||
                qobject_cast<QToolBar*>(widget))
                return widget;
        return nullptr;
    }
    // An open popup comes before the menu bar, because it is what takes the input at that moment.
    if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        return popup;
    for (QWidget* widget : QApplication::allWidgets())
        if (qobject_cast<QMenuBar*>(widget) && isShown(widget))
            return widget;
    return nullptr;
}

QJsonObject actions(const QJsonObject& request)
{
    QWidget* owner = actionOwner(request);
    if (!owner)
        return {{QLatin1String("ok"), false}, {QLatin1String("error"), QLatin1String("no such menu shown")}};
    return {{QLatin1String("ok"), true},
            {QLatin1String("owner"), widgetJson(owner)},
            {QLatin1String("actions"), actionsOf(owner)}};
}

// JSON null for no widget, so the keys in the windows reply are present even when nothing is
// active or focused.
QJsonValue nameOf(const QWidget* widget)
{
    if (!widget)
        return QJsonValue();
    return QJsonObject{{QLatin1String("name"), widget->objectName()},
                       {QLatin1String("class"), QLatin1String(widget->metaObject()->className())}};
}

QJsonObject windows()
{
    QJsonArray list;
    // Top-level widgets include open menus and other popups, so these are listed beside the main
    // window and dialogs.
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        list.append(QJsonObject{{QLatin1String("name"), window->objectName()},
                                {QLatin1String("class"), QLatin1String(window->metaObject()->className())},
                                {QLatin1String("title"), shownTitle(window)},
                                {QLatin1String("rect"), rectJson(window->geometry())},
                                {QLatin1String("active"), window->isActiveWindow()},
                                {QLatin1String("modal"), window->isModal()}});
    }
    return {{QLatin1String("ok"), true},
            {QLatin1String("windows"), list},
            {QLatin1String("activeModal"), nameOf(QApplication::activeModalWidget())},
            {QLatin1String("activePopup"), nameOf(QApplication::activePopupWidget())},
            {QLatin1String("activeWindow"), nameOf(QApplication::activeWindow())},
            {QLatin1String("focus"), nameOf(QApplication::focusWidget())}};
}

// A drag shows its state in the cursor the application puts over every window: the copy
// cursor where the widget under it takes the drop, the forbidden one elsewhere.
QJsonObject pointer()
{
    const QPoint at = QCursor::pos();
    const QCursor* cursor = QGuiApplication::overrideCursor();
    // -1 means that no override cursor is set; 0 could not serve, being the arrow's own value.
    const int shape = cursor ? int(cursor->shape()) : -1;
    // The cursor the widget under the pointer shows (a splitter's or a dock separator's grip).
    const QWidget* under = QApplication::widgetAt(at);
    // -1 again when the pointer is over none of the application's widgets.
    const int underShape = under ? int(under->cursor().shape()) : -1;
    // A bitmap cursor counts as a drag but not as accepting, since its shape does not tell whether
    // the drop is taken. The forbidden cursor likewise gives dragging true and accepting false.
    const bool dragging = shape == Qt::DragCopyCursor || shape == Qt::DragMoveCursor ||
                          shape == Qt::DragLinkCursor || shape == Qt::ForbiddenCursor ||
                          (cursor && shape == Qt::BitmapCursor);
    return {{QLatin1String("ok"), true},
            {QLatin1String("x"), at.x()},
            {QLatin1String("y"), at.y()},
            {QLatin1String("buttons"), int(QGuiApplication::mouseButtons())},
            {QLatin1String("cursor"), shape},
            {QLatin1String("underCursor"), underShape},
            {QLatin1String("dragging"), dragging},
            {QLatin1String("accepting"),
             shape == Qt::DragCopyCursor || shape == Qt::DragMoveCursor || shape == Qt::DragLinkCursor}};
}

} // namespace

// The server is a child of the probe, so deleting the probe also ends the listening.
VTestProbe::VTestProbe(QObject* parent) : QObject(parent), server(new QLocalServer(this)) {}

VTestProbe* VTestProbe::startFromEnvironment(QObject* parent)
{
    // An unset variable and an empty one read the same, and both leave the probe off.
    const QString path = qEnvironmentVariable(kVariable);
    if (path.isEmpty())
        return nullptr;
    auto* probe = new VTestProbe(parent);
    if (!probe->listen(path)) {
        std::fprintf(stderr, "Test probe: cannot listen on %s\n", qPrintable(path));
        delete probe;
        return nullptr;
    }
    return probe;
}

bool VTestProbe::listen(const QString& path)
{
    // Has to come before listen, because the access rights are applied when the socket is created.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path))
        return false;
    connect(server, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { serve(socket); });
            // Without this a closed connection's socket would live on as the server's child.
            // Deletion is deferred because the socket is still emitting its signal.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return true;
}

void VTestProbe::serve(QLocalSocket* socket)
{
    // Data arrives in arbitrary pieces: one signal may bring several requests, each answered in
    // turn, or half of one, which stays buffered until its newline comes.
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(kMaxRequestBytes);
        QJsonParseError error;
        const QJsonDocument request = QJsonDocument::fromJson(line, &error);
        const QJsonObject reply =
            request.isObject()
                ? answer(request.object())
                : QJsonObject{{QLatin1String("ok"), false}, {QLatin1String("error"), error.errorString()}};
        // The compact form contains no line breaks, so the added newline marks the end of the
        // answer.
        socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
    }
    // What remains here is a line without its end. Up to 65536 bytes it may still be completed;
    // one byte more closes the connection.
    if (socket->bytesAvailable() > kMaxRequestBytes)
        socket->abort();
}

// Uses no state of a probe, so it can be called without a socket. A request without "op" reads as
// an empty name and ends in the unknown op error.
QJsonObject VTestProbe::answer(const QJsonObject& request)
{
    const QString op = request.value(QLatin1String("op")).toString();
    if (op == QLatin1String("widgets"))
        return widgets(request);
    if (op == QLatin1String("items"))
        return items(request);
    if (op == QLatin1String("tabs"))
        return tabs(request);
    if (op == QLatin1String("actions"))
        return actions(request);
    if (op == QLatin1String("windows"))
        return windows();
    if (op == QLatin1String("pointer"))
        return pointer();
    return {{QLatin1String("ok"), false},
            {QLatin1String("error"), QStringLiteral("unknown op \"%1\"").arg(op)}};
}

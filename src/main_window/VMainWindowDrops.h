// Files, texture-library items, colours and cloud-sharing links dragged onto the realtime
// view: which drags the main window accepts, what a drag previews on the object under the
// cursor (every preview is one material undo step, taken back when the drag moves on or
// leaves), and what a drop does (a deferred file action posted to the window, an environment
// or backplate image, a texture map or label chosen in VDragAndDropDialog, or a colour).
// The main window owns one and forwards the central widget's drag events to it.
#pragma once
#include "VColor.h"

#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QUrl>

#include <functional>

class QAction;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMenu;
class QMimeData;
class QWidget;
class VContext;
class VDragAndDropDialog;
class VNode;
namespace TvkLoftBay
{
class ObjectManager;
class SharedObject;
} // namespace TvkLoftBay

class VMainWindowDrops : public QObject
{
    Q_OBJECT

  public:
    enum class FileKind { None, Model, Package, Environment, Texture };

    // Events are posted to the window, which is also the parent of the dialog and the menu.
    VMainWindowDrops(VContext* context, QWidget* window);
    ~VMainWindowDrops() override;

    // The suffix a dropped file is classified by: the lower-case suffix, but "prt" or "asm"
    // for versioned part and assembly files such as gear.prt.3.
    static QString dropSuffix(const QString& path);
    // Whether a pattern list ("*.a;*.b") names that suffix as one of its entries ("*.a", or
    // "*.a.*" for the versioned files of that suffix).
    static bool listNamesSuffix(const QString& list, const QString& suffix);
    // The kind of a dropped file, by its suffix alone (the first that applies: model list,
    // package, environment list, texture list).
    FileKind fileKind(const QString& path) const;
    // A colour parameter's name as the colour menu shows it: "subsurface_color" ->
    // "Subsurface Color" (before translation).
    static QString parameterMenuText(const QString& name);

    bool canAcceptDrop(const QMimeData* data) const;
    // Whether the drag offers a kind of data a drop can take, by its formats alone (nothing is
    // read from the program the drag comes from).
    static bool offersDropData(const QMimeData* data);
    void dragEnter(QDragEnterEvent* event, const QWidget* view);
    void dragMove(QDragMoveEvent* event, const QWidget* view);
    void dragLeave(QDragLeaveEvent* event, const QWidget* view);
    void drop(QDropEvent* event, const QWidget* view);
    void hoverColorMenu(QAction* action);
    void previewCloudObject(QPoint position);
    void resetCloudDrag(bool abort);

    // State kept between the events of one drag.
    VNode* previewNode() const { return previewNodeObject; }
    int previewUndoDepth() const { return previewDepth; }
    const VColor& dropColor() const { return dropColorValue; }
    const QUrl& cloudUrl() const { return cloudLink; }
    TvkLoftBay::SharedObject* cloudObject() const { return cloudShared; }
    const QString& cloudFile() const { return cloudLocalFile; }
    const QPixmap& cloudPixmap() const { return cloudThumbnail; }
    // Set by the window's cloud events when the plug-in announces the object or its file.
    void setCloudObject(TvkLoftBay::SharedObject* object) { cloudShared = object; }
    void setCloudFile(const QString& path) { cloudLocalFile = path; }
    void setCloudPixmap(const QPixmap& pixmap) { cloudThumbnail = pixmap; }
    // The link of the current drag (set by the drag itself; tests set it directly).
    void setCloudUrl(const QUrl& url) { cloudLink = url; }

    // Seams for tests: the global cursor position, the keyboard modifiers held now, running the
    // texture-type dialog (gives its chosen type) and running the colour menu at a global
    // position (gives the chosen action).
    std::function<QPoint()> cursorPosition;
    std::function<Qt::KeyboardModifiers()> keyboardModifiers;
    std::function<int(VDragAndDropDialog& dialog)> runDialog;
    std::function<QAction*(QMenu& menu, const QPoint& globalPosition)> runMenu;

  private:
    struct DragContent {
        QString path;
        VColor color;
        QString colorName;
        bool isColor = false;
    };
    // What the drag carries; `urls` are those offeredUrls read.
    static DragContent readDrag(const QMimeData* data, const QList<QUrl>& urls);
    bool canAcceptDrop(const QMimeData* data, const QList<QUrl>& urls) const;
    // The URLs the drag offers (its file list, or the links in its text), read once per drag:
    // each read of another program's drag is a round trip to that program, which a busy
    // machine can make slow or fail. An empty read is tried again on the next move.
    QList<QUrl> offeredUrls(const QMimeData* data);
    // The URLs the drag offers, read now (none when it offers neither URLs nor text).
    static QList<QUrl> readUrls(const QMimeData* data);
    void forgetOfferedUrls();
    static bool readVColor(const QMimeData* data, VColor& color, QString& name);
    TvkLoftBay::ObjectManager* objectManager() const;
    bool isCloudLink(const QUrl& url) const;
    bool isListedFile(const QString& path) const;
    QPoint viewPosition(const QWidget* view) const;
    void takeBackPreviews();
    void waitAndTakeBackPreviews();
    void previewOnNode(VNode* node, const DragContent& content);
    bool dropColorData(QDropEvent* event);
    bool dropUrl(const QUrl& url, QDropEvent* event, const QWidget* view);
    void dropTexture(const QString& path, QDropEvent* event, const QWidget* view);
    void applyChosenTexture(int type, const QString& path, QPoint position);
    void previewMaterialFile(const QString& path, QPoint position);
    void forgetCloudDrag();
    void post(QEvent* event);
    void refreshEditors();

    VContext* context;
    QWidget* window;
    VNode* previewNodeObject = nullptr;
    int previewDepth = 0;
    VColor dropColorValue;
    QUrl cloudLink;
    TvkLoftBay::SharedObject* cloudShared = nullptr;
    QString cloudLocalFile;
    QPixmap cloudThumbnail;
    // The material id of the last material-file preview of a cloud drag (-1 none).
    int cloudPreviewMaterial = -1;
    // The material file read for the current drag and the id of its first material.
    QString cloudMaterialFile;
    int cloudMaterialId = -1;
    // The URLs read for the current drag and the data they were read from.
    QList<QUrl> dragUrls;
    const QMimeData* dragUrlsData = nullptr;
};

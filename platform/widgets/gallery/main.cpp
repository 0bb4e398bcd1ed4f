// Shows every widget of the library in one window, so what a user will see can be
// checked by eye. "--grab file.png" saves a picture of the window and quits.
#include "QtThumbWheel.h"
#include "VAccordionButton.h"
#include "VAccordionWidget.h"
#include "VCheckBox.h"
#include "VColor.h"
#include "VColorDialog.h"
#include "VColorSliderEdit.h"
#include "VColorWidget.h"
#include "VCorvexColorTweaker.h"
#include "VDeleteItemsDialog.h"
#include "VDialWidget.h"
#include "VDirEdit.h"
#include "VDockWidget.h"
#include "VDontShowAgainDialog.h"
#include "VDoubleEdit.h"
#include "VDoubleSlider.h"
#include "VDoubleSliderEdit.h"
#include "VDoubleSpinBox.h"
#include "VEqualSizeTabBar.h"
#include "VFileEdit.h"
#include "VFlipLabel.h"
#include "VIconListWidget.h"
#include "VIntegerEdit.h"
#include "VIntegerSlider.h"
#include "VIntegerSliderEdit.h"
#include "VLabel.h"
#include "VListWidget.h"
#include "VPixmapLabel.h"
#include "VSearchLineEdit.h"
#include "VSplashWindow.h"
#include "VTextIconTabBar.h"
#include "VTextIconTabWidget.h"
#include "VToolBar.h"
#include "tvkShader_edit_parm.h"
#include "base/tvk_types.h"
#include "vistrelwidgets_init_resources.h"

#include <QApplication>
#include <QBitmap>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QRadialGradient>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace
{

// Values the bound controls edit; they live as long as the program.
struct Values {
    float distance = 250.0f;
    float gamma = 2.2f;
    float zoom = 0.4f;
    // Two controls edit this field: the fill angle slider and the rotation edit.
    float rotation = 45.0f;
    int samples = 64;
    int thumbnail = 64;
    int polygons = 100000;
    bool shadows = true;
} values;

// Draws a lit ball on a transparent square; it serves as the sample picture for icons, a swatch
// and a label.
QPixmap ball(const QColor& colour, int size = 64)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents, so it is cleared first; the corners around the ball
    // then stay transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The light sits up and to the left of the middle: for size 64 its centre is (22.4, 19.2) and
    // its radius 44.8.
    QRadialGradient light(size * 0.35, size * 0.3, size * 0.7);
    light.setColorAt(0, colour.lighter(170));
    light.setColorAt(0.5, colour);
    light.setColorAt(1, colour.darker(300));
    p.setBrush(light);
    p.setPen(Qt::NoPen);
    // One pixel is left free on each side so the smoothed edge is not cut off.
    p.drawEllipse(1, 1, size - 2, size - 2);
    return pixmap;
}

// Gives the icon one picture for each mode the tab bar asks for on an enabled tab: darker when
// idle, lighter under the mouse, plain when current. At 32 pixels they still fill a 16 pixel icon
// on a screen with a pixel ratio of 2.
QIcon tabIcon(const QColor& colour)
{
    QIcon icon;
    icon.addPixmap(ball(colour.darker(130), 32), QIcon::Normal);
    icon.addPixmap(ball(colour.lighter(120), 32), QIcon::Active);
    icon.addPixmap(ball(colour, 32), QIcon::Selected);
    return icon;
}

// The box takes over the layout and becomes the parent of the widgets in it, which is why callers
// can make those without a parent.
QGroupBox* group(const QString& title, QLayout* layout)
{
    auto* box = new QGroupBox(title);
    box->setLayout(layout);
    return box;
}

QWidget* boundControls()
{
    auto* form = new QFormLayout;
    // The bound 250 lies above 100, the end of the first range, but inside the second one, which
    // runs up to the largest float. This shows the control with a value beyond its first range.
    auto* distance =
        new VDoubleSliderEdit("Distance", 0.00001, 100, &values.distance, 0.00001f, 3.4028235e38f);
    distance->setDecimalsIsAbsolute(false);
    form->addRow(distance);
    auto* gamma =
        new VDoubleSliderEdit(new VFlipLabel("Gamma"), 0.1, 5, &values.gamma, 0, 5, nullptr, new QComboBox);
    form->addRow(gamma);
    // Bound to the same field as the Rotation row below, but with narrower limits.
    auto* angle = new VDoubleSliderEdit("Fill angle", 5, 360, &values.rotation, 25, 360);
    angle->setSuffix(QStringLiteral(" \u00B0"));
    form->addRow(angle);
    form->addRow(new VIntegerSliderEdit("Samples", 1, 256, &values.samples, 1, 100000));
    form->addRow("Zoom", new VDoubleSlider(nullptr, 0, 1, &values.zoom));
    form->addRow("Thumbnail size", new VIntegerSlider(nullptr, 16, 128, &values.thumbnail));
    form->addRow("Rotation", new VDoubleEdit(nullptr, 0, 360, &values.rotation));
    form->addRow("Polygon limit", new VIntegerEdit(nullptr, 0, 10000000, &values.polygons));
    auto* spin = new VDoubleSpinBox;
    // This box has no bound field; its value is set directly.
    spin->setValue(1.25);
    form->addRow("Scale", spin);
    form->addRow(new VCheckBox("Detailed shadows", &values.shadows));
    return group("Bound controls", form);
}

QWidget* sections()
{
    auto* column = new QVBoxLayout;
    auto* lens = new VAccordionWidget("Lens", "gallery.lens");
    lens->addWidget(new QLabel("Focal length 50 mm"));
    // A null pointer in place of a field: unlike the shadows box, this one is tied to no value of
    // the gallery.
    lens->addWidget(new VCheckBox("Depth of field", nullptr));
    column->addWidget(lens);
    auto* closed = new VAccordionWidget("Effects (closed)", "gallery.effects");
    closed->addWidget(new QLabel("hidden content"));
    // Closed by code after its content is in, so the window shows an open and a closed section
    // together.
    closed->setOpen(false);
    column->addWidget(closed);
    auto* advanced = new VAccordionButton("Advanced", "gallery.advanced");
    column->addWidget(advanced);
    auto* advancedBlock = new QLabel("Advanced block, follows the button");
    // The button does not contain the block; this connection alone shows and hides the label.
    QObject::connect(advanced, &VAccordionButton::widgetVisible, advancedBlock, &QWidget::setVisible);
    column->addWidget(advancedBlock);
    auto* toolBar = new VToolBar(true);
    toolBar->addAction("Add");
    // This spacer and the one after the label share the free width, which holds the label between
    // the two actions.
    toolBar->addSpacer();
    toolBar->addWidget(new QLabel("Templates"));
    toolBar->addSpacer();
    toolBar->addAction("Remove");
    column->addWidget(toolBar);
    auto* equal = new VEqualSizeTabBar;
    equal->addTab("Material");
    equal->addTab("Texture");
    equal->addTab("Label");
    equal->setTabWidgetWidth(300);
    column->addWidget(equal);
    // The stretch takes the spare height, so the rows stay together at the top.
    column->addStretch();
    return group("Sections, tool bar, equal tabs", column);
}

QWidget* colours()
{
    auto* column = new QVBoxLayout;
    auto* swatches = new QHBoxLayout;
    swatches->addWidget(new VColorWidget(QSize(64, 24), QColor(200, 40, 40)));
    swatches->addWidget(new VColorWidget(QSize(64, 24), QColor(40, 120, 220)));
    auto* textured = new VColorWidget(QSize(64, 24), Qt::white);
    textured->setPixmap(ball(QColor(120, 180, 60), 24));
    swatches->addWidget(textured);
    auto* disabled = new VColorWidget(QSize(64, 20), QColor(250, 200, 0));
    // A disabled swatch beside the enabled ones lets the two looks be compared.
    disabled->setEnabled(false);
    swatches->addWidget(disabled);
    swatches->addStretch();
    column->addLayout(swatches);
    auto* hue = new VColorSliderEdit(VColorSliderEdit::Hue, Qt::red);
    hue->setLabel("Hue");
    hue->setValue(200);
    column->addWidget(hue);
    auto* saturation = new VColorSliderEdit(VColorSliderEdit::Saturation, Qt::red);
    saturation->setLabel("Saturation");
    saturation->setValue(100);
    column->addWidget(saturation);
    // There is no exec() here: the dialog is placed in the column as a row.
    auto* dialog = new VColorDialog(VColor(0.2f, 0.5f, 0.8f), nullptr, false, false, false);
    dialog->setShowColorTemperature(true);
    column->addWidget(dialog);
    return group("Colour", column);
}

QWidget* lists()
{
    auto* column = new QVBoxLayout;
    auto* search = new VSearchLineEdit;
    // The menu is a child of the search field and is deleted with it.
    auto* filter = new QMenu(search);
    filter->addAction("Parts");
    filter->addAction("Materials");
    search->setMenu(filter);
    column->addWidget(search);
    auto* icons = new VIconListWidget(nullptr, "vistrel/material", "vistrel/multimaterial");
    icons->setIconSize(QSize(48, 48));
    // Colours and names are paired by index, and the loop below counts to five, so a new sample
    // needs an entry in both arrays and a higher count.
    const QColor colours[] = {QColor(200, 40, 40), QColor(40, 160, 80), QColor(40, 90, 200),
                              QColor(220, 180, 40), QColor(120, 120, 130)};
    const char* names[] = {"Paint Red", "Plastic Green", "Anodized Blue", "Gold Polished", "Steel Brushed"};
    // Passing the list as parent inserts the item into it and hands it over, so no addItem() is
    // needed.
    for (int i = 0; i < 5; ++i)
        new QListWidgetItem(QIcon(ball(colours[i])), names[i], icons);
    // The mask has the same 64 pixel size as the ball pictures of the items.
    QBitmap mask(64, 64);
    // A new bitmap is not initialised; clearing sets every bit to 0 before the disc is drawn in 1
    // bits.
    mask.clear();
    {
        // The inner block ends the painter before the mask is handed on, as a bitmap should not be
        // used while it is still being painted.
        QPainter p(&mask);
        p.setBrush(Qt::color1);
        // A width of 63 plus the one pixel outline covers all 64 pixels.
        p.drawEllipse(0, 0, 63, 63);
    }
    icons->setMaterialMask(mask);
    icons->setMinimumHeight(150);
    column->addWidget(icons);
    auto* rows = new VListWidget;
    rows->addItems({"label_front.png", "label_back.png"});
    rows->setMaximumHeight(60);
    column->addWidget(rows);
    auto* files = new QFormLayout;
    auto* file = new VFileEdit;
    file->setText("/home/user/renders/showroom.png");
    files->addRow("File", file);
    auto* folder = new VDirEdit;
    folder->setText("/home/user/renders");
    files->addRow("Folder", folder);
    column->addLayout(files);
    auto* previews = new QHBoxLayout;
    previews->addWidget(new VPixmapLabel(ball(QColor(90, 90, 200), 48)));
    auto* clickable = new VLabel("Click me (backplate preview)");
    clickable->setFrameShape(QFrame::StyledPanel);
    previews->addWidget(clickable);
    previews->addStretch();
    column->addLayout(previews);
    return group("Lists, line edits, labels", column);
}

// Both dials get the value -90, so the absolute and the backward setting can be compared side by
// side.
QWidget* special()
{
    auto* row = new QHBoxLayout;
    auto* turntable = new VDialWidget(false);
    turntable->setFixedSize(48, 48);
    turntable->setShowAbsolute(true);
    turntable->setValue(-90);
    row->addWidget(turntable);
    auto* rotation = new VDialWidget(false);
    rotation->setFixedSize(48, 48);
    rotation->setBackward(true);
    rotation->setValue(-90);
    row->addWidget(rotation);
    auto* wheel = new QtThumbWheel(0, 720, 1, 90, Qt::Horizontal);
    wheel->setWrapsAround(true);
    wheel->setLimitedDrag(false);
    wheel->setTransmissionRatio(2.0);
    wheel->setMinimumWidth(60);
    wheel->setMaximumWidth(180);
    wheel->setFixedHeight(16);
    // The stretch factor lets the wheel take the spare width, within its limits of 60 and 180
    // pixels.
    row->addWidget(wheel, 1);
    return group("Dial and thumb wheel", row);
}

// Top-level windows shown inside the gallery as plain child widgets.
QWidget* embedded(QWidget* window)
{
    // The flags are replaced as a whole, so the window type goes and a layout can hold the widget
    // as a child. The change also hides a window already shown, such as the splash, until its new
    // parent is shown.
    window->setWindowFlags(Qt::Widget);
    return window;
}

QWidget* windows()
{
    // Static because the colour tweaker is given pointers to both records and stays on screen
    // after this function has returned.
    static tvkShader_edit_parm a, b;
    std::strcpy(a.name, "diffuse_A");
    a.type = tvkCOLOR;
    const float red[3] = {0.8f, 0.1f, 0.1f};
    // Copies three floats, 12 bytes, to the start of the value block.
    std::memcpy(a.value, red, sizeof red);
    std::strcpy(b.name, "diffuse_B");
    b.type = tvkCOLOR;
    const float blue[3] = {0.1f, 0.3f, 0.9f};
    std::memcpy(b.value, blue, sizeof blue);

    auto* column = new QVBoxLayout;
    // The centre point matters little here, since the layout decides the final position.
    auto* splash = new VSplashWindow(QPoint(0, 0));
    splash->setStatus("Init General RT API");
    splash->setProgress(0.6f);
    column->addWidget(embedded(splash));
    auto* row = new QHBoxLayout;
    row->addWidget(embedded(
        new VDeleteItemsDialog(nullptr, {"Paint Red", "Steel Brushed"}, "Are you sure you want to delete?")));
    row->addWidget(embedded(new VDontShowAgainDialog(
        nullptr, "Save",
        "Adjustments have been made to your image. Would you like to save these changes to a new file?",
        QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel, QDialogButtonBox::Cancel)));
    row->addWidget(embedded(new VCorvexColorTweaker(&a, &b, nullptr, nullptr)));
    column->addLayout(row);
    return group("Splash and dialogs", column);
}

VDockWidget* dock(QMainWindow* window)
{
    auto* dock = new VDockWidget("Project", window);
    dock->setObjectName("GalleryDock");
    dock->setGroupName("Scene");
    auto* tabs = new VTextIconTabWidget;
    tabs->addTab(new QLabel("Scene tree"), tabIcon(QColor(60, 140, 220)), "Scene");
    tabs->addTab(new QLabel("Cameras"), tabIcon(QColor(220, 140, 60)), "Cameras");
    tabs->addTab(new QLabel("Settings"), tabIcon(QColor(120, 190, 90)), "Settings");
    // QDockWidget manages a layout of its own, so the tabs are laid out inside its contents widget
    // instead.
    auto* layout = new QVBoxLayout(dock->contentsWidget());
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(tabs);
    auto* textOnly = new VTextIconTabWidget;
    // Shows the icon-beside-text layout, while the tabs above keep the default with icons over the
    // text. This setter emits no signal.
    textOnly->textIconTabBar()->setTabHeaderStyle(VTextIconTabBar::IconBesideText);
    textOnly->addTab(new QLabel("Materials"), tabIcon(QColor(200, 60, 60)), "Materials");
    textOnly->addTab(new QLabel("Colors"), tabIcon(QColor(60, 60, 200)), "Colors");
    layout->addWidget(textOnly);
    dock->contentsWidget()->setMinimumWidth(220);
    window->addDockWidget(Qt::RightDockWidgetArea, dock);
    return dock;
}

} // namespace

// Builds the window, then either runs until it is closed or, given a picture path, saves one
// picture and ends with 0 on success and 1 when saving fails.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Both names are set before the widgets are made, because a default QSettings takes its
    // location from them.
    QApplication::setOrganizationName("Tarvik");
    QApplication::setApplicationName("Vistrel widgets gallery");
    // Section states start fresh every run, so each picture shows the same thing.
    QTemporaryDir settingsDir;
    // The path applies only to QSettings objects made afterwards, so this must come before the
    // first widget.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    vistrelwidgets_init_resources();

    QString grabFile;
    const QStringList args = QApplication::arguments();
    const qsizetype grabAt = args.indexOf("--grab");
    // A "--grab" with nothing after it is ignored and the window opens as usual: at index 1 of 2
    // arguments, 1 + 1 < 2 is false.
    if (grabAt >= 0 && grabAt + 1 < args.size())
        grabFile = args.at(grabAt + 1);

    QMainWindow window;
    window.setWindowTitle("Vistrel widgets gallery");
    auto* centre = new QWidget;
    auto* grid = new QGridLayout(centre);
    grid->addWidget(boundControls(), 0, 0);
    grid->addWidget(sections(), 1, 0);
    grid->addWidget(special(), 2, 0);
    // The colour group spans rows 0 to 2 of the middle column, the lists span rows 0 and 1 on the
    // right, and the dialogs take row 3 across all three columns.
    grid->addWidget(colours(), 0, 1, 3, 1);
    grid->addWidget(lists(), 0, 2, 2, 1);
    grid->addWidget(windows(), 3, 0, 1, 3);
    window.setCentralWidget(centre);
    dock(&window);
    // Each side is at least the given size: a hint of 1500 x 800 becomes 1500 x 900.
    window.resize(window.sizeHint().expandedTo(QSize(1400, 900)));
    window.show();

    if (grabFile.isEmpty())
        return app.exec();
    // The zero timer fires once the event loop runs; an exit() before exec() would have no effect.
    // The captured locals stay alive because main waits in exec() below.
    QTimer::singleShot(0, &window, [&] {
        const bool saved = window.grab().save(grabFile);
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}

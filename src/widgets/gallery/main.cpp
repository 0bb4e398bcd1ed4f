// Shows the application's small widgets in one window, so what a user will see can be
// checked by eye. "--grab file.png" saves a picture of the window and quits.
#include "VEaseChooser.h"
#include "VLightIntensityWidget.h"
#include "VParameterGroup.h"
#include "VProgressDialog.h"
#include "VRoughnessWidget.h"
#include "VScaleWidget.h"
#include "VTextureButton.h"
#include "VTextureMapInputWidget.h"
#include "VTimeEdit.h"
#include "tvkShader_edit_parm.h"
#include "base/tvk_types.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <cstring>

namespace
{

// Parameter entries the editors write into; they live as long as the program.
struct GalleryEntries {
    // The editors get pointers to these members, so the struct must outlive them and stay where it
    // is.
    tvkShader_edit_parm roughness, samples, power, lumen;
    GalleryEntries()
    {
        roughness.type = tvkFLOAT;
        roughness.help = "-spin,0,1,0.01- -limits,0,1-";
        const float r = 0.35f;
        // The number's bytes are copied into the entry's raw value storage, where parameterFloat
        // reads them back; the type set above must match what is copied.
        std::memcpy(roughness.value, &r, sizeof r);
        samples.type = tvkINT;
        samples.help = "-spin,1,64,1-";
        const int s = 8;
        std::memcpy(samples.value, &s, sizeof s);
        power.type = tvkFLOAT;
        power.help = "-spin,0,2000,1-";
        const float p = 800.0f;
        std::memcpy(power.value, &p, sizeof p);
        lumen.type = tvkBOOLEAN;
    }
};

// Four by four cells in two alternating browns. The size should be a multiple of four: 64 gives
// cells of 16 pixels, while 62 would give cells of 15 and leave two pixels unpainted at the right
// and bottom edges.
QPixmap checker(int size)
{
    QPixmap pixmap(size, size);
    QPainter painter(&pixmap);
    const int cell = size / 4;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            painter.fillRect(x * cell, y * cell, cell, cell,
                             (x + y) % 2 ? QColor(150, 100, 60) : QColor(220, 190, 150));
    return pixmap;
}

// The box takes over the layout and becomes the parent of the widgets in it, which is why the
// callers create them without one.
QWidget* group(const QString& title, QLayout* content)
{
    auto* box = new QGroupBox(title);
    box->setLayout(content);
    return box;
}

// Shows the texture input in its three forms: colour only, with a file, and procedural without the
// file controls. The null context is allowed and only means that saving a colour to the library
// does nothing.
QWidget* textures()
{
    auto* column = new QVBoxLayout;
    auto* plain = new VTextureMapInputWidget(nullptr, "Diffuse");
    plain->setColor(QColor(180, 60, 50));
    column->addWidget(plain);
    auto* file = new VTextureMapInputWidget(nullptr, "Reflection");
    // The file need not exist: the path supplies only the text and tool tip, and the picture is
    // drawn here.
    file->setTexture("/textures/wood/oak.png", checker(64));
    column->addWidget(file);
    auto* procedural = new VTextureMapInputWidget(nullptr, "Bump");
    procedural->setTexture("procedural:noise", checker(64));
    column->addWidget(procedural);
    auto* buttons = new QHBoxLayout;
    // Kind 1 allows dragging, but this button has no path and so starts no drag; the one after it
    // does.
    buttons->addWidget(new VTextureButton("Empty", 1));
    auto* loaded = new VTextureButton("Oak", 1);
    loaded->setTexture(checker(60), "/textures/wood/oak.png");
    loaded->setCheckBoxChecked(true);
    buttons->addWidget(loaded);
    buttons->addStretch();
    column->addLayout(buttons);
    return group("Textures", column);
}

// Both roughness editors are given the same roughness entry, so they edit one shared value. The
// entries are passed by reference because the widgets keep working on them after this function
// returns.
QWidget* numbers(GalleryEntries& entries)
{
    auto* column = new QVBoxLayout;
    column->addWidget(new VRoughnessWidget({{"Roughness", &entries.roughness}}, true));
    column->addWidget(
        new VRoughnessWidget({{"Blur Roughness", &entries.roughness}, {"Samples", &entries.samples}}, true));
    column->addWidget(new VLightIntensityWidget({{"Power", &entries.power}, {"Lumen", &entries.lumen}}));
    auto* scale = new VScaleWidget(200, 100);
    column->addWidget(scale);
    auto* separate = new VScaleWidget(100, 100);
    separate->setScale(2.0f, 3.0f, false, 1.0f, false);
    column->addWidget(separate);
    return group("Numbers", column);
}

QWidget* small()
{
    auto* column = new QVBoxLayout;
    auto* row = new QHBoxLayout;
    auto* ease = new VEaseChooser;
    ease->setEase(3);
    row->addWidget(ease);
    // A time above one minute, so that the minutes, seconds and milliseconds all show something.
    row->addWidget(new VTimeEdit(VTime(61.2345f)));
    row->addStretch();
    column->addLayout(row);
    auto* closed = new VParameterGroup("Closed group");
    closed->addWidget(new QLabel("hidden body"));
    column->addWidget(closed);
    auto* open = new VParameterGroup("Open group");
    open->addHeaderWidget(new QLabel("header line"));
    open->addWidget(new QLabel("body line"));
    // The only flip in this function: it opens this group, while the one above stays as it was
    // built.
    open->widgetFlip();
    column->addWidget(open);
    auto* progress = new VProgressDialog("Saving package");
    // Plain widget flags make the dialog an ordinary child in the column, not a window of its own.
    progress->setWindowFlags(Qt::Widget);
    progress->setValue(40);
    progress->setSecondBarVisible(true);
    progress->setValue2(75);
    column->addWidget(progress);
    return group("Small widgets", column);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Declared before the window, so it is destroyed after the window and its editors.
    GalleryEntries entries;
    QString grabFile;
    const QStringList args = app.arguments();
    const qsizetype grabAt = args.indexOf("--grab");
    // "--grab" as the last argument has no file name and is ignored; the window then opens as
    // usual.
    if (grabAt >= 0 && grabAt + 1 < args.size())
        grabFile = args.at(grabAt + 1);

    QWidget window;
    window.setWindowTitle("Vistrel widgets");
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(textures());
    layout->addWidget(numbers(entries));
    layout->addWidget(small());
    window.show();
    if (grabFile.isEmpty())
        return app.exec();
    // There is no event loop in this mode, so the events waiting after show() are handled once
    // here before the picture is taken.
    app.processEvents();
    // The exit code tells a calling script whether the picture was written: 0 when saved, 1 when
    // not.
    return window.grab().save(grabFile) ? 0 : 1;
}

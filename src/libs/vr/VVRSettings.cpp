// The turntable settings record: defaults and the stored text.
#include "VVRSettings.h"

#include "render_api/types/tvkRT_api.h"
#include "render_api/types/tvkRT_settings.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtDebug>

namespace
{

// AttributeReader::flag() accepts exactly "true", so this spelling must not change.
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Six significant digits, the shortest form ("-180", "22.5", "22.1235").
QString angleText(float value)
{
    // Digits beyond the sixth are lost on saving: 123.45678 is stored as "123.457".
    return QString::asprintf("%g", double(value));
}

// The attributes of one "vr_data" element, read the way older files expect: some read whether
// present or not (absent reads as empty), others only when present.
class AttributeReader
{
  public:
    explicit AttributeReader(const QXmlStreamAttributes& attributes) : attributes(attributes) {}

    bool has(const char* key) const { return attributes.hasAttribute(QLatin1String(key)); }
    QString text(const char* key) const { return attributes.value(QLatin1String(key)).toString(); }
    bool flag(const char* key) const { return text(key) == QLatin1String("true"); }
    // An absent or unreadable number gives 0, and angle() behaves the same way.
    int32_t integer(const char* key) const { return text(key).toInt(); }
    float angle(const char* key) const { return text(key).toFloat(); }

  private:
    // Only a reference is held, so the attributes must outlive the reader.
    const QXmlStreamAttributes& attributes;
};

// Each field is overwritten even when its attribute is absent: an element without "width" leaves
// 0, not the default 800. Only the two frame counts are brought back into range afterwards, by
// fromText().
void readAlwaysPresent(VVRSettings& s, const AttributeReader& in)
{
    s.vr_enabled = in.flag("vr_enabled");
    s.hFrames = in.integer("hFrames");
    s.vFrames = in.integer("vFrames");
    s.quality = in.integer("quality");
    s.name = in.text("name");
    s.folder = in.text("folder");
    s.width = in.integer("width");
    s.height = in.integer("height");
    s.uAngleBegin = in.angle("uAngleBegin");
    s.uAngleEnd = in.angle("uAngleEnd");
    s.vAngleBegin = in.angle("vAngleBegin");
    s.vAngleEnd = in.angle("vAngleEnd");
    s.addDownScaleGUIButton = in.flag("addDownScaleGUIButton");
    s.addPlayGUIButton = in.flag("addPlayGUIButton");
    s.downScale = in.flag("downScale");
    s.viewport_width = in.integer("viewport_width");
    s.viewport_height = in.integer("viewport_height");
    s.name_of_div = in.text("name_of_div");
    s.rotationDamping = in.integer("rotationDamping");
    s.mouseSensitivity = in.integer("mouseSensitivity");
    s.zoomOutEnabled = in.flag("zoomOutEnabled");
    s.zoomOut = in.integer("zoomOut");
    s.zoomInEnabled = in.flag("zoomInEnabled");
    s.zoomIn = in.integer("zoomIn");
    s.vrType = in.integer("vrType");
    s.vrCenterType = in.integer("vrCenterType");
    s.centerNodeId = in.integer("centerNodeId");
    s.cameraSettingsChanged = in.flag("cameraSettingsChanged");
}

// Attributes later versions added: read only when the element carries them.
void readOptional(VVRSettings& s, const AttributeReader& in)
{
    if (in.has("showLoading"))
        s.showLoading = in.flag("showLoading");
    if (in.has("loadingIcon"))
        s.loadingIcon = in.text("loadingIcon");
    if (in.has("allowFullscreen"))
        s.allowFullscreen = in.flag("allowFullscreen");
    // The host attribute stands for the whole FTP group. Once it is present the other four are
    // read without a check, and a missing one comes out empty, or 0 for the port.
    if (in.has("ftpHost")) {
        s.ftpHost = in.text("ftpHost");
        // Only the low 16 bits are kept, so 65557 would become 21.
        s.ftpPort = uint16_t(in.text("ftpPort").toUInt() & 0xffffu);
        s.ftpRemoteRoot = in.text("ftpRemoteRoot");
        s.ftpUsername = in.text("ftpUsername");
        s.ftpPassword = in.text("ftpPassword");
    }
    if (in.has("iBooksWidget")) {
        // Within this group and the animation group below, a missing second flag reads as false
        // although its default is true.
        s.iBooksWidget = in.flag("iBooksWidget");
        s.iBooksShowDialog = in.flag("iBooksShowDialog");
    }
    if (in.has("animTimeRange")) {
        s.animTimeRange = in.integer("animTimeRange");
        s.animLoop = in.flag("animLoop");
    }
}

// A frame count outside what the wizard offers is refused: the default stays and the log says so.
void boundFrameCount(int32_t& count, int32_t fallback, int32_t largest, const char* what)
{
    // Both ends of the range are allowed. A count of 0 or below is refused just like one that is
    // too large.
    if (count >= 1 && count <= largest)
        return;
    qWarning().noquote() << QStringLiteral("The turntable's %1 frame count %2 is outside 1..%3; %4 is used")
                                .arg(QLatin1String(what))
                                .arg(count)
                                .arg(largest)
                                .arg(fallback);
    count = fallback;
}

} // namespace

VVRSettings::VVRSettings()
{
    setDefaults();
}

// fromText() starts from these values. nameTyped, imageExtension and backgroundColor are not part
// of the stored text, so each load puts them back to what is set here.
void VVRSettings::setDefaults()
{
    name.clear();
    nameTyped = false;
    folder.clear();
    name_of_div = QStringLiteral("VistrelVR");
    imageExtension = QStringLiteral("jpg");
    loadingIcon.clear();
    hFrames = 18;
    vFrames = 9;
    quality = 80;
    width = 800;
    height = 450;
    viewport_width = 800;
    viewport_height = 450;
    rotationDamping = 96;
    mouseSensitivity = 100;
    zoomOut = 20;
    zoomIn = 200;
    vrType = NoType;
    vrCenterType = NoCenter;
    centerNodeId = -1;
    uAngleBegin = -180.0f;
    uAngleEnd = 180.0f;
    vAngleBegin = -90.0f;
    vAngleEnd = 90.0f;
    backgroundColor[0] = backgroundColor[1] = backgroundColor[2] = 1.0f;
    addDownScaleGUIButton = false;
    addPlayGUIButton = false;
    downScale = false;
    zoomOutEnabled = false;
    zoomInEnabled = false;
    vr_enabled = false;
    cameraSettingsChanged = false;
    showLoading = true;
    allowFullscreen = true;
    iBooksWidget = false;
    iBooksShowDialog = true;
    animTimeRange = 0;
    animLoop = true;
    resetFtp();
}

void VVRSettings::resetFtp()
{
    ftpHost.clear();
    ftpUsername.clear();
    ftpPassword.clear();
    ftpRemoteRoot = QStringLiteral("/");
    ftpPort = 21;
}

// Writes a single element whose attributes hold the record, then encodes the XML as hex digits, so
// the stored text is plain ASCII whatever the names contain; its first character "<" is stored as
// "3c". Values equal to their defaults are written too, because readAlwaysPresent() takes an
// absent attribute as empty or 0.
QByteArray VVRSettings::toText() const
{
    QByteArray xml;
    QXmlStreamWriter out(&xml);
    out.setAutoFormatting(true);
    out.writeStartDocument();
    out.writeEmptyElement(QStringLiteral("vr_data"));
    // The keys must match those in the two read functions letter for letter. A new attribute
    // should be read in readOptional() behind has(), so that texts saved without it keep the
    // default.
    const auto put = [&out](const char* key, const QString& value) {
        out.writeAttribute(QLatin1String(key), value);
    };
    put("vr_enabled", boolText(vr_enabled));
    put("hFrames", QString::number(hFrames));
    put("vFrames", QString::number(vFrames));
    put("quality", QString::number(quality));
    put("name", name);
    put("folder", folder);
    put("width", QString::number(width));
    put("height", QString::number(height));
    put("uAngleBegin", angleText(uAngleBegin));
    put("uAngleEnd", angleText(uAngleEnd));
    put("vAngleBegin", angleText(vAngleBegin));
    put("vAngleEnd", angleText(vAngleEnd));
    put("addDownScaleGUIButton", boolText(addDownScaleGUIButton));
    put("addPlayGUIButton", boolText(addPlayGUIButton));
    put("downScale", boolText(downScale));
    put("viewport_width", QString::number(viewport_width));
    put("viewport_height", QString::number(viewport_height));
    put("name_of_div", name_of_div);
    put("rotationDamping", QString::number(rotationDamping));
    put("mouseSensitivity", QString::number(mouseSensitivity));
    put("zoomOutEnabled", boolText(zoomOutEnabled));
    put("zoomInEnabled", boolText(zoomInEnabled));
    put("zoomOut", QString::number(zoomOut));
    put("zoomIn", QString::number(zoomIn));
    put("vrType", QString::number(vrType));
    put("vrCenterType", QString::number(vrCenterType));
    put("centerNodeId", QString::number(centerNodeId));
    put("cameraSettingsChanged", boolText(cameraSettingsChanged));
    put("showLoading", boolText(showLoading));
    put("loadingIcon", loadingIcon);
    put("allowFullscreen", boolText(allowFullscreen));
    // Written even when empty, so a text made here always has its FTP group read back, including
    // the empty password.
    put("ftpHost", ftpHost);
    put("ftpPort", QString::number(unsigned(ftpPort)));
    put("ftpRemoteRoot", ftpRemoteRoot);
    put("ftpUsername", ftpUsername);
    put("ftpPassword", QString()); // scenes never carry the password
    put("iBooksWidget", boolText(iBooksWidget));
    put("iBooksShowDialog", boolText(iBooksShowDialog));
    put("animTimeRange", QString::number(animTimeRange));
    put("animLoop", boolText(animLoop));
    out.writeEndDocument();
    return xml.toHex();
}

// Replaces the whole record. Null, empty or undecodable text leaves the defaults, so no value from
// before the call survives.
void VVRSettings::fromText(const char* text)
{
    setDefaults();
    if (!text || !*text)
        return;
    // QByteArray::fromHex skips what is not a hex digit, as older files expect.
    const QByteArray xml = QByteArray::fromHex(QByteArray(text));
    if (xml.isEmpty())
        return;
    QXmlStreamReader in(xml);
    // Broken XML ends the loop without a message, and what was read up to that point stays. If the
    // text held several "vr_data" elements, a later one would overwrite the earlier.
    while (!in.atEnd() && !in.hasError()) {
        if (in.readNext() != QXmlStreamReader::StartElement || in.name() != QLatin1String("vr_data"))
            continue;
        // attributes() returns by value and the reader keeps a reference, so the list needs this
        // named local.
        const QXmlStreamAttributes attributes = in.attributes();
        const AttributeReader reader(attributes);
        readAlwaysPresent(*this, reader);
        readOptional(*this, reader);
    }
    // The record's own defaults have been overwritten by now, so a fresh one supplies the
    // fallbacks of 18 and 9 frames.
    const VVRSettings defaults;
    // The horizontal limit depends on vrType, so this check has to come after the attributes are
    // read.
    boundFrameCount(hFrames, defaults.hFrames, maxHorizontalFrames(vrType), "horizontal");
    boundFrameCount(vFrames, defaults.vFrames, kMaxGridFrames, "vertical");
}

int32_t VVRSettings::maxHorizontalFrames(int32_t type)
{
    // In an animation the horizontal count has its own limit; every other type, known or not, gets
    // the grid limit.
    return type == Animation ? kMaxAnimationFrames : kMaxGridFrames;
}

// Applies the limits fromText() enforces, but only reports. It is of use for values set after
// loading: a change of vrType alone can push an unchanged hFrames out of range.
bool VVRSettings::hasFrameCountsInRange() const
{
    return hFrames >= 1 && hFrames <= maxHorizontalFrames(vrType) && vFrames >= 1 &&
           vFrames <= kMaxGridFrames;
}

void VVRSettings::save(tvkRT_api* api) const
{
    if (!api)
        return;
    // The render API copies the text, so a local buffer is enough.
    const QByteArray text = toText();
    tvkRT_settings settings{};
    // The pointer refers to the buffer of text, which must therefore stay alive and unchanged
    // until set_settings() returns.
    settings.extra.text = text.constData();
    api->set_settings(&settings, RTSET_EXTRA, RTX_SCENE_NAME);
}

void VVRSettings::load(const tvkRT_settings& settings)
{
    fromText(settings.extra.text);
}

void VVRSettings::loadFrom(tvkRT_api* api)
{
    tvkRT_settings settings{};
    // A missing api, a failed query and a scene without stored text all end in the defaults, so
    // values of a previously loaded scene do not linger.
    if (api && api->get_settings(&settings, RTSET_EXTRA, RTX_SCENE_NAME) && settings.extra.text)
        load(settings);
    else
        setDefaults();
}

// The name becomes one path component below the output folder, so it must neither climb nor
// descend: "car.v2" passes, while "..", "a/b" and "a\b" do not. A NUL is refused because it would
// cut the path short in C file functions.
bool VVRSettings::isSafeName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool VVRSettings::hasSafeName() const
{
    return isSafeName(name);
}

// Joins the parts without checking them, so callers that write or delete there should ask
// hasSafeName() first, as VVRIBooksWidget::create() does.
QString VVRSettings::outputFolder() const
{
    return folder + QLatin1Char('/') + name;
}

// The shader parameter panel: generated, when it is made, from the parameter entries of a
// material's base shader or of a procedural texture, the parameter label table and each
// parameter's hint flags. The controls show values of their own; every edit is written into
// the entries through the material manager's setters and announced with parameterUpdated, on
// which the owner commits it (undo step and rebuilt material). A panel without a manager (over
// a map no material holds) writes the entries itself.
#pragma once
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QWidget>

#include <deque>
#include <vector>

class QByteArray;
class QColor;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class VAccordionWidget;
class VCheckBox;
class VColor;
Q_MOC_INCLUDE("VColor.h")
class VColorWidget;
class VComboBox;
class VCorvexColorTweaker;
class VDoubleSliderEdit;
class VIntegerSliderEdit;
class VParameterGroup;
class VScaleWidget;
class VTextureMapInputWidget;
class tvkMaterial_manager;
class tvkMaterial_texture;
struct tvkShader_edit_parm;

class VMaterialPropertiesWidget : public QWidget
{
    Q_OBJECT

  public:
    // A material panel over the base shader's entries.
    VMaterialPropertiesWidget(tvkMaterial_manager* manager, std::vector<tvkShader_edit_parm>* parameters,
                              bool bumpMap, bool keepMargins);
    // A texture panel over the entries of a procedural map's own shader.
    VMaterialPropertiesWidget(tvkMaterial_manager* manager, tvkMaterial_texture* texture, bool bumpMap,
                              bool keepMargins);
    ~VMaterialPropertiesWidget() override;

    void refreshValues();
    void promptForIesFile();
    bool isMovableProjection() const;

    // Display label of a parameter without a label-table entry ("metal_flake_size" ->
    // "Metal Flake Size").
    static QString displayName(const QString& name);
    static QString sectionOf(const tvkShader_edit_parm* parameter);
    static QString parameterGroupOf(const tvkShader_edit_parm* parameter);
    // The update id a swatch or text field sends: the low 32 bits of its address.
    static int updateIdOf(const QObject* control);

    // The generated parts, for the owner and for tests.
    VCheckBox* syncBox() const { return syncCheckBox; }
    VComboBox* projectionBox() const { return projectionComboBox; }
    VScaleWidget* positionScale() const { return scaleWidget; }
    VAccordionWidget* advancedSection() const { return advancedAccordion; }
    QPushButton* tweakerButton() const { return colorTweakerButton; }
    VCorvexColorTweaker* openTweaker() const { return colorTweaker; }
    QVBoxLayout* panelLayout() const { return contentLayout; }
    const QMap<QComboBox*, tvkShader_edit_parm*>& choiceBoxes() const { return comboBoxes; }
    const QMap<VColorWidget*, tvkShader_edit_parm*>& swatches() const { return colorWidgets; }
    const QMap<QLineEdit*, tvkShader_edit_parm*>& textFields() const { return textEdits; }
    const QMap<QToolButton*, QLineEdit*>& openFileButtons() const { return fileButtons; }
    const QMap<QString, VParameterGroup*>& groups() const { return parameterGroups; }
    const QList<VDoubleSliderEdit*>& floatRows() const { return floatEdits; }
    const QList<VIntegerSliderEdit*>& intRows() const { return intEdits; }
    const QList<VCheckBox*>& boolRows() const { return checkBoxes; }
    VTextureMapInputWidget* colorMapRow() const { return colorMapInput; }
    VTextureMapInputWidget* specularMapRow() const { return specularMapInput; }
    // The name labels are matched and section keys are formed with.
    QString ownerName() const;

    QWidget* createParameterRow(tvkShader_edit_parm* parameter, const QString& label, QWidget* labelWidget);

  signals:
    void parameterUpdated(int updateId = 0);
    void loadTextureMap(QWidget* origin);
    void deleteTextureMap(QWidget* origin);
    void refreshTextureMap(QWidget* origin);
    void showColorMap();
    void showSpecularMap();

  public slots:
    void projectionTypeChanged(int index);
    void uvScaleChanged(float x, float y);
    void syncChanged();
    void colorTweakerClicked();
    void corvexColorUpdated();
    void stringUpdateFinished(QLineEdit* le = nullptr);
    void fileButtonClicked();
    void colorUpdated(QColor c, QString name);
    void textureMapUpdated();
    void specularMapUpdated();
    void comboBoxChanged(int);
    void loadMap();
    void refreshMap();
    void deleteMap();
    void saveColorToLibrary(VColor color);

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    using LabelledParameter = QPair<int, tvkShader_edit_parm*>; // label-table index, entry
    using NamedParameter = QPair<QString, tvkShader_edit_parm*>;
    struct Classified {
        QList<LabelledParameter> main;
        QList<LabelledParameter> advanced;
        QList<NamedParameter> other;
        tvkShader_edit_parm* sync = nullptr;
    };

    void construct(bool bumpMap);
    QWidget* buildPanel(bool bumpMap);
    Classified classify(bool bumpMap);
    bool takeSpecialRole(tvkShader_edit_parm* parameter, Classified& lists);
    bool positionGroupUsed() const;
    void addPositionParametersAsRows(Classified& lists);
    void createSections(const QList<NamedParameter>& other);
    void addMainRows(const QList<LabelledParameter>& main);
    void addGroupEditor(const QList<LabelledParameter>& main, int group);
    void addOtherRows(const QList<NamedParameter>& other);
    void addAdvancedRows(const QList<LabelledParameter>& advanced);
    void addSyncBox(tvkShader_edit_parm* sync);
    void clearRegistries();
    void closeTweaker();
    QWidget* createPositionGroup();
    QWidget* createProjectionRow();

    QWidget* createColorRow(tvkShader_edit_parm* parameter, const QString& label);
    QWidget* createMapInputRow(tvkShader_edit_parm* parameter, const QString& label, bool specular);
    QWidget* createSwatchRow(tvkShader_edit_parm* parameter, const QString& label);
    QWidget* createFloatRow(tvkShader_edit_parm* parameter, const QString& label, QWidget* labelWidget);
    QWidget* createIntRow(tvkShader_edit_parm* parameter, const QString& label, QWidget* labelWidget);
    QWidget* createBoolRow(tvkShader_edit_parm* parameter, const QString& label);
    QWidget* createComboBoxRow(tvkShader_edit_parm* parameter, const QString& label);
    QWidget* createFileRow(tvkShader_edit_parm* parameter, const QString& label);
    bool isIesLight() const;
    // Writes a value into its entry (through the manager when there is one).
    void storeColor(tvkShader_edit_parm* parameter, const QColor& color);
    void storeFloat(tvkShader_edit_parm* parameter, float value);
    void storeInt(tvkShader_edit_parm* parameter, int value);
    void storeBool(tvkShader_edit_parm* parameter, bool value);
    void storeText(tvkShader_edit_parm* parameter, const QByteArray& utf8);
    // A check box's own copy of an entry's value.
    bool* boundBool(tvkShader_edit_parm* parameter);
    tvkMaterial_texture* colorSlot() const;
    tvkMaterial_texture* specularSlot() const;

    tvkMaterial_manager* manager;
    tvkMaterial_texture* texture = nullptr;
    tvkShader_edit_parm* projectionParameter = nullptr;
    tvkShader_edit_parm* scaleUParameter = nullptr;
    tvkShader_edit_parm* scaleVParameter = nullptr;
    tvkShader_edit_parm* shiftUParameter = nullptr;
    tvkShader_edit_parm* shiftVParameter = nullptr;
    tvkShader_edit_parm* angleParameter = nullptr;
    std::vector<tvkShader_edit_parm>* parameters = nullptr;
    QMap<VColorWidget*, tvkShader_edit_parm*> colorWidgets;
    QMap<QLineEdit*, tvkShader_edit_parm*> textEdits;
    QMap<QToolButton*, QLineEdit*> fileButtons;
    QMap<QString, VParameterGroup*> parameterGroups;
    QMap<QComboBox*, tvkShader_edit_parm*> comboBoxes;
    // What a bound row shows and edits: its own copy of an entry's value, in row order.
    template <typename T> struct BoundValue {
        tvkShader_edit_parm* entry;
        T value;
    };
    std::deque<BoundValue<float>> floatValues;
    std::deque<BoundValue<int>> intValues;
    std::deque<BoundValue<bool>> boolValues;
    QList<VDoubleSliderEdit*> floatEdits;
    QList<VIntegerSliderEdit*> intEdits;
    QList<VCheckBox*> checkBoxes;
    VCheckBox* syncCheckBox = nullptr;
    VTextureMapInputWidget* colorMapInput = nullptr;
    VTextureMapInputWidget* specularMapInput = nullptr;
    tvkShader_edit_parm* colorMapParameter = nullptr;
    tvkShader_edit_parm* specularMapParameter = nullptr;
    VCorvexColorTweaker* colorTweaker = nullptr;
    bool fileWasEmpty = true;
    bool keepMargins;
    QPushButton* colorTweakerButton = nullptr;
    VAccordionWidget* advancedAccordion = nullptr;
    VComboBox* projectionComboBox = nullptr;
    VScaleWidget* scaleWidget = nullptr;
    QVBoxLayout* contentLayout = nullptr;
    QMap<QString, VAccordionWidget*> sections;
};

// The "Scene" panel of the properties tab: the scene file's name, its units, and its part and
// triangle counts. Giving the scene another name renames its file on disk at once (an unsaved
// scene gets the name in the scenes folder instead).
#pragma once
#include <QWidget>

class QLabel;
class QLineEdit;
class VContext;

class VModelProperties : public QWidget
{
    Q_OBJECT

  public:
    explicit VModelProperties(VContext* context, QWidget* parent = nullptr);

    // Reads everything shown again from the context, the scene manager and the render API.
    void refresh();
    // The text of a scene-units factor (scene units per metre): "Meter" ... "Feet", else "Unknown".
    static QString unitsText(float factor);

    QLineEdit* nameEdit() const { return nameField; }
    QLabel* trianglesLabel() const { return triangles; }
    QLabel* partsLabel() const { return parts; }
    QLabel* unitsLabel() const { return units; }

  public slots:
    void nameEditingFinished();

  private:
    // The name typed, completed with ".bip"; an empty string when it cannot name a file here.
    static QString completedName(const QString& typed);
    void refuse(const QString& currentName, const QString& text);

    VContext* context;
    QLineEdit* nameField;
    QLabel* triangles;
    QLabel* parts;
    QLabel* units;
};

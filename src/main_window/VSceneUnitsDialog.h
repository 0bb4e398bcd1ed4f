// The question of a scene-unit change: convert the geometry to the new unit, or read its
// numbers in the new unit (correlate). Without an old unit only correlation is offered.
#pragma once
#include <QDialog>

class QLabel;
class QRadioButton;

class VSceneUnitsDialog : public QDialog
{
    Q_OBJECT

  public:
    // oldUnit and newUnit are the abbreviations shown; factor is the conversion factor.
    VSceneUnitsDialog(QWidget* parent, const QString& oldUnit, const QString& newUnit, double factor,
                      bool oldUnitDefined);

    bool convertChosen() const;
    QString labelText() const;
    // The option texts, top to bottom.
    QStringList optionTexts() const;
    // Selects the correlate option (also for tests).
    void chooseCorrelate();

  private:
    QLabel* label = nullptr;
    QRadioButton* convertButton = nullptr;
    QRadioButton* correlateButton = nullptr;
};

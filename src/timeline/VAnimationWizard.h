// The tool window that adds one animation: the kind, then the model, part or camera to animate,
// then the new animation's properties. The node is made when the choice page is left (so the
// properties page edits the real node) and removed again by Cancel.
#pragma once
#include "VAnimationWizardData.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QStackedWidget;

class VAnimationWizard : public QDialog
{
    Q_OBJECT

  public:
    enum Page : int {
        TypePage = 0,
        ModelPage = 1,
        CameraPage = 2,
        PropertiesPage = 3,
        NotImplementedPage = 4
    };

    VAnimationWizard(VContext* context, QWidget* parent = nullptr);
    ~VAnimationWizard() override;

    // The operations the pages drive.
    void setHeading(const QString& text);
    void setNextEnabled(bool enabled);
    void setBackVisible(bool visible);
    void setNextIsFinish(bool finish);

    VAnimationWizardData* data() { return &wizardData; }
    QStackedWidget* pages() const { return stack; }
    int currentPage() const;
    QPushButton* cancelButton() const { return cancelPush; }
    QPushButton* backButton() const { return backPush; }
    QPushButton* nextButton() const { return nextPush; }
    QString heading() const;
    // The name the animation of the current kind on the current target gets.
    QString animationName() const;

  public slots:
    void cancel();
    void back();
    void next();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QString targetText() const;
    void removeAnimation();
    void makeAnimation();
    void showInSceneTree();

    VAnimationWizardData wizardData;
    QLabel* headingLabel;
    QStackedWidget* stack;
    QPushButton* cancelPush;
    QPushButton* backPush;
    QPushButton* nextPush;
};

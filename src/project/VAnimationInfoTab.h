// The panel the properties tab shows when the chosen nodes are animations: the name of a
// single animation, a button that opens it in the timeline, and Delete for all of them.
#pragma once
#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class VContext;
class VNode_animation;

class VAnimationInfoTab : public QWidget
{
    Q_OBJECT

  public:
    explicit VAnimationInfoTab(VContext* context);
    ~VAnimationInfoTab() override;

    // The name row and the Properties button show only for exactly one animation.
    void setAnimations(const QList<VNode_animation*>& nodes);
    const QList<VNode_animation*>& shownAnimations() const { return animations; }
    QLineEdit* nameField() const { return nameEdit; }
    QToolButton* timelineButton() const { return propertiesButton; }
    QToolButton* removeButton() const { return deleteButton; }

  public slots:
    // The typed name goes to the timeline's rename (with undo); blanks bring the name back.
    void nameEditUpdated();
    // A rename elsewhere of the shown animation reaches the field.
    void nameUpdated(VNode_animation* node);
    // Each shown animation that still lives is removed as an undo step of its own; the button
    // stays off until another list arrives, so a second press cannot remove them again.
    void deleteClicked();

  signals:
    void showTimeline();

  private:
    VContext* context;
    QList<VNode_animation*> animations;
    QLabel* nameLabel;
    QLineEdit* nameEdit;
    QToolButton* propertiesButton;
    QToolButton* deleteButton;
};

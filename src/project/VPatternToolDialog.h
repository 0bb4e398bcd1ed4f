// The pattern tool: copies of one node arranged as a linear grid (counts and spacing along X,
// Y and Z) or as a ring (count, radius, fill angle), optionally centred on the world origin,
// with the environment and ground optionally resized to the pattern. Every change is applied
// at once, so the view previews it; "Ok" keeps the result as one undo step, "Cancel" removes
// the copies and puts the source and the sizes back.
//
// Nodes are always looked up again by their engine item ids: making copies rebuilds the tree.
#pragma once
#include <QDialog>
#include <QFont>

#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;
class VContext;
class VDoubleSliderEdit;
class VIntegerSliderEdit;
class VNode;
class tvkScene_manager;

class VPatternToolDialog : public QDialog
{
    Q_OBJECT

  public:
    // The most positions one pattern may hold (the source among them).
    static constexpr int kMaxPositions = 10000;

    struct Linear {
        int nx = 1, ny = 1, nz = 1;
        float sx = 0.0f, sy = 0.0f, sz = 0.0f;
        float rotationY = 0.0f;
    };
    struct Circular {
        int n = 1;
        float radius = 0.0f;
        float fillAngle = 360.0f;
        float rotationY = 0.0f;
    };

    VPatternToolDialog(VContext* context, VNode* source, QWidget* parent = nullptr);

    // The values the edits are bound to; after changing them call linearUpdated or
    // circularUpdated (as the edits do).
    Linear& linearValues() { return linear; }
    Circular& circularValues() { return circular; }
    QCheckBox* centerBox() const { return center; }
    QCheckBox* resizeBox() const { return resize; }
    QPushButton* okButton() const { return ok; }
    QPushButton* cancelButton() const { return cancel; }
    // The copies' item ids, the newest first.
    const std::vector<int>& copyIds() const { return copies; }
    int checkedFormation() const;

    // Makes or deletes copies until `wanted` exist; out gets the source, then the copies found.
    // True when copies were made or deleted.
    bool ensureCopies(int wanted, std::vector<VNode*>& out);

  public slots:
    void linearUpdated();
    void circularUpdated();
    void formationButtonClicked(int id);
    void resizeEnvironment(const std::vector<VNode*>& nodes);
    void centerClicked();
    void resizeClicked();
    void accept() override;
    void reject() override;

  signals:
    void updated();
    void refreshEnvironmentAndGroundSize(float environmentSize, float groundSize);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QWidget* createLinearPage();
    QWidget* createCircularPage();
    QLabel* boldLabel(const QString& text);
    VNode* sourceNode() const;
    std::vector<VNode*> currentNodes() const;
    void applyTransform(VNode* node, double rotationY, double x, double y, double z);
    void applySizes(float environment, float ground);
    // Refuses a count above kMaxPositions with a message; the counts go back to the last ones.
    bool acceptCount(long long positions);
    bool sourceMoved() const;

    VContext* context;
    int sourceId = 0;
    std::vector<int> copies;
    bool savedLegend = false;
    double boxMin[3] = {1e20, 1e20, 1e20};
    double boxMax[3] = {-1e20, -1e20, -1e20};
    double sourceScale[3] = {1, 1, 1};
    double sourceRotation[3] = {0, 0, 0};
    double sourceTranslation[3] = {0, 0, 0};
    float sourceUniform = 1.0f;
    QFont bold;
    QButtonGroup* formation = nullptr;
    QWidget* linearPage = nullptr;
    QWidget* circularPage = nullptr;
    VIntegerSliderEdit* countEdits[3] = {nullptr, nullptr, nullptr};
    VIntegerSliderEdit* circularCountEdit = nullptr;
    Linear linear;
    Linear lastLinear;
    Circular circular;
    int lastCircularCount = 1;
    QCheckBox* center = nullptr;
    QCheckBox* resize = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    float openEnvironment = 0.0f;
    float openGround = 0.0f;
    float appliedEnvironment = -1.0f;
    float appliedGround = -1.0f;
};

// The render dialog's Passes page: the extra images a final render writes beside the main one
// (depth, geometric normals, flat colour per material, one image per render layer). Each box
// writes its flag of the render context's record at once, through its setters.
#pragma once
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class VContext;

class VRenderPassesTab : public QWidget
{
    Q_OBJECT

  public:
    enum Pass { Depth = 0, Normals = 1, Clown = 2, RenderLayers = 3 };

    explicit VRenderPassesTab(VContext* context, QWidget* parent = nullptr);

    QAbstractButton* passBox(int id) const;
    // The boxes show the record's flags again (another scene brought another record).
    void refresh();

  public slots:
    void buttonClicked(int id);

  private:
    VContext* context;
    QButtonGroup* passes = nullptr;
};

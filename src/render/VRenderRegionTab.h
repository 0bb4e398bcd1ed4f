// The render dialog's Region page: region rendering on or off and the rectangle rendered. The
// user edits it in realtime-view pixels, where the view also draws it and lets it be dragged;
// the record keeps it in output pixels, scaled by the output size over the realtime size.
#pragma once
#include <QRect>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class VContext;
class VIntegerEdit;
struct VRender_parm;

class VRenderRegionTab : public QWidget
{
    Q_OBJECT

  public:
    enum Field { Left = 0, Top = 1, Width = 2, Height = 3 };

    explicit VRenderRegionTab(VContext* context, QWidget* parent = nullptr);

    // Stores a region in view pixels into the record; the realtime view is not told.
    void setRegion(int left, int top, int width, int height);
    // Shows or hides the region in the realtime view.
    void showRegion(bool shown);
    // The check box follows the record (after the turntable output turned region rendering off).
    void syncRegionCheckBox();

    // The region in view pixels, both corners inclusive.
    QRect viewRect() const;
    QCheckBox* regionBox() const { return regionCheck; }
    QGroupBox* positionGroup() const { return group; }
    VIntegerEdit* field(int which) const { return fields[which]; }

  public slots:
    void valuesUpdated();
    void realtimeRegionRendering(const QRect& rect);
    void resolutionUpdated();
    void enableRegionRendering(bool val);

  private:
    void readRecord();
    void writeRecord();
    void clampToView();
    void redisplay();
    const VRender_parm* record() const;

    VContext* context;
    QGroupBox* group = nullptr;
    QCheckBox* regionCheck = nullptr;
    VIntegerEdit* fields[4] = {};
    int values[4] = {0, 0, 16, 16};
};

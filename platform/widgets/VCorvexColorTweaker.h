// A small tool window editing up to three colour parameter entries in place, one
// swatch each (null entries are left out). Every change emits valuesUpdated() for a
// live view; OK emits valuesAccepted(); Cancel (or Escape) puts the values back as they
// were when the window was made and emits valuesUpdated(). The window does not delete
// itself: its maker does.
#pragma once
#include <QDialog>

#include <array>

struct tvkShader_edit_parm;
class VColorWidget;

class VCorvexColorTweaker : public QDialog
{
    Q_OBJECT
  public:
    VCorvexColorTweaker(tvkShader_edit_parm* a, tvkShader_edit_parm* b, tvkShader_edit_parm* c,
                        QWidget* parent);

    // Places the window centred over the widget.
    void center(QWidget* widget);
    // The swatch editing entry 0, 1 or 2, or null when that entry was not given.
    VColorWidget* swatch(int index) const { return m_swatches.at(size_t(index)); }

    void accept() override;
    void reject() override;

  signals:
    void valuesUpdated();
    void valuesAccepted();

  private:
    struct Saved {
        float rgb[3];
    };

    std::array<tvkShader_edit_parm*, 3> m_entries{};
    std::array<Saved, 3> m_saved{};
    std::array<VColorWidget*, 3> m_swatches{};
};

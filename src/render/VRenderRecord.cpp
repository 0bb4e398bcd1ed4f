#include "VRenderRecord.h"

#include "VContext.h"
#include "VRender_parm.h"
#include "VRenderContext.h"

const VImageFormatEntry kImageFormats[5] = {{"JPEG", VRENDER_JPEG},
                                            {"TIFF", VRENDER_TIFF8},
                                            {"EXR", VRENDER_EXR},
                                            {"TIFF 32 BIT", VRENDER_TIFF32},
                                            {"PNG", VRENDER_PNG}};

VRender_parm* renderRecord(VContext* context)
{
    if (VRenderContext* render = context ? context->renderContext() : nullptr) {
        if (!render->renderOutput())
            render->ensureOutput();
        if (render->renderOutput())
            return render->renderOutput();
    }
    static VRender_parm detached = [] {
        VRender_parm parm;
        parm.width = 800;
        parm.height = 600;
        return parm;
    }();
    return &detached;
}

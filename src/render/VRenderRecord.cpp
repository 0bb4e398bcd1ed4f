/*
 * Finds the next render's settings and their writer, coping with a null context or one without a
 * render context.
 */
#include "VRenderRecord.h"

#include "VContext.h"
#include "VRenderContext.h"

const VImageFormatEntry kImageFormats[5] = {{"JPEG", VRENDER_JPEG},
                                            {"TIFF", VRENDER_TIFF8},
                                            {"EXR", VRENDER_EXR},
                                            {"TIFF 32 BIT", VRENDER_TIFF32},
                                            {"PNG", VRENDER_PNG}};

const VRender_parm& renderSettings(VContext* context)
{
    if (VRenderContext* render = context ? context->renderContext() : nullptr) {
        // The record is asked for again after ensureOutput, because it may still be null; then the
        // defaults apply.
        if (!render->renderOutput())
            render->ensureOutput();
        if (const VRender_parm* parm = render->renderOutput())
            return *parm;
    }
    // Built once and kept, so the returned reference stays valid.
    static const VRender_parm defaults = [] {
        VRender_parm parm;
        parm.width = 800;
        parm.height = 600;
        return parm;
    }();
    return defaults;
}

VFinalRenderContext* nextRender(VContext* context)
{
    VRenderContext* render = context ? context->renderContext() : nullptr;
    return render ? render->finalRender() : nullptr;
}

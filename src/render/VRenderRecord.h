// The settings of the next render, as the render dialog's pages read and write them.
#pragma once
#include "VFinalRenderContext.h"

#include <type_traits>

class VContext;

// The render context's record, made on first use. The render context replaces it with every
// scene, so a page reads it where it uses it and never keeps it. Without a render context the
// pages read a record of defaults.
const VRender_parm& renderSettings(VContext* context);

// The render context's side that writes the record; null without a render context.
VFinalRenderContext* nextRender(VContext* context);

// Writes one setting of the next render through the render context (nothing without one).
template <typename T>
void setRenderSetting(VContext* context, T VRender_parm::*field, const std::type_identity_t<T>& value)
{
    if (VFinalRenderContext* next = nextRender(context))
        next->set(field, value);
}

// The image formats of the output pages, in list order: text and `output_type` code.
struct VImageFormatEntry {
    const char* text;
    int code;
};
extern const VImageFormatEntry kImageFormats[5];

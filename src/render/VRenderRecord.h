// The record the render dialog's pages edit.
#pragma once

class VContext;
struct VRender_parm;

// The render context's record, made on first use. Without a render context or API the pages
// edit a record of their own, so they never hold a null record.
VRender_parm* renderRecord(VContext* context);

// The image formats of the output pages, in list order: text and `output_type` code.
struct VImageFormatEntry {
    const char* text;
    int code;
};
extern const VImageFormatEntry kImageFormats[5];

// The body of the model nesting fuzz target, shared with the tests that replay its corpus: the
// first byte of the input names the file (FBX, COLLADA, zipped COLLADA), the rest is its
// content, checked as the importer programs check a model before a reader takes it.
#pragma once
#include "ModelNesting.h"
#include "fuzz/VFuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace VFuzz
{

// folder: a folder of the caller's own for the input. Whether the check let the model through.
inline bool checkModelNesting(const uint8_t* data, size_t size, const QString& folder)
{
    if (size == 0)
        return true;
    static const char* const names[] = {"model.fbx", "model.dae", "model.daez", "model.obj"};
    const QString path = folder + QLatin1Char('/') + QLatin1String(names[data[0] % 4]);
    if (!writeInput(path, data + 1, size - 1))
        return true;
    constexpr int kLimit = 256;
    std::string reason;
    const bool within = model_nesting_within(path.toStdString(), kLimit, reason);
    if (!within && reason.empty())
        abort(); // a refusal says why
    // The text scan counts the same however the text is cut into pieces.
    FbxTextNestingScan whole, pieces;
    whole.feed(reinterpret_cast<const char*>(data + 1), size - 1);
    for (size_t i = 1; i < size; i += 7)
        pieces.feed(reinterpret_cast<const char*>(data + i), std::min<size_t>(7, size - i));
    if (whole.deepest() != pieces.deepest())
        abort();
    return within;
}

} // namespace VFuzz

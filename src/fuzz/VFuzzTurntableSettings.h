// The body of the turntable settings record's fuzz target, shared with the tests that replay
// its corpus. The record travels in scene files as the hex of an XML document: the input is
// that document (hex-encoded here, so the fuzzer works on the XML) and, as it stands, the
// stored text itself. What a record read writes must read back to the same text.
#pragma once
#include "VVRSettings.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace VFuzz
{

inline void readTurntableSettings(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& text : {input.toHex(), input}) {
        VVRSettings settings;
        settings.fromText(text.constData());
        const QByteArray written = settings.toText();
        VVRSettings again;
        again.fromText(written.constData());
        if (again.toText() != written)
            abort();
    }
}

} // namespace VFuzz

// The body of the material templates' fuzz target, shared with the tests that replay its
// corpus. The input is read as a template's rule file ".vmt" and as a template package
// ".vmtp" (a zip archive), which is extracted and installed into a store of the caller's
// folder as the import does. A rule file read saves and loads again with as many rows.
#pragma once
#include "VMaterialTemplate.h"
#include "VMaterialTemplateManager.h"
#include "VMaterialTemplatePackage.h"
#include "fuzz/VFuzzSupport.h"

#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace VFuzz
{

namespace MaterialTemplatesDetail
{

inline void ruleFile(const QString& path)
{
    VMaterialTemplate rules;
    if (!rules.load(path))
        return;
    VMaterialTemplate copy = rules;
    copy.path = path + QStringLiteral(".copy.vmt");
    if (!copy.save(nullptr))
        return;
    VMaterialTemplate again;
    if (!again.load(copy.path) || again.mappings.size() != rules.mappings.size())
        abort();
}

inline void package(const QString& path, const QString& store)
{
    QDir(store).removeRecursively();
    QDir().mkpath(store);
    VMaterialTemplatePackage staged;
    if (!staged.extract(path) || staged.ruleFile().isEmpty())
        return;
    VMaterialTemplateManager manager({VMaterialTemplateFolder{store, false}});
    const VMaterialTemplatePackage::Installed installed =
        staged.install(manager, staged.templateName(), true);
    if (installed.imported && !QDir(store).exists(installed.imported->name()))
        abort(); // installed into the store's folder, nowhere else
}

} // namespace MaterialTemplatesDetail

// folder: a folder of the caller's own for the input, the copies and the store.
inline void readMaterialTemplateFiles(const uint8_t* data, size_t size, const QString& folder)
{
    const QString path = folder + QStringLiteral("/input");
    if (!writeInput(path, data, size))
        return;
    MaterialTemplatesDetail::ruleFile(path);
    MaterialTemplatesDetail::package(path, folder + QStringLiteral("/store"));
}

} // namespace VFuzz

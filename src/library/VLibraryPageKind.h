// The kinds of library pages (the `kind` of a VLibraryPage and of its folder tree).
#pragma once

enum VLibraryPageKind : int { kMaterials = 0, kEnvironments = 1, kBackplates = 2, kTextures = 3 };

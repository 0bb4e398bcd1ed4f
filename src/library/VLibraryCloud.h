// The cloud plug-in of the running application, which the library's pages and window use.
#pragma once

class VCloudPlugin;
namespace TvkLoftBay
{
class ObjectManager;
}

// The context's cloud plug-in; null without a context or a plug-in.
VCloudPlugin* libraryCloudPlugin();
// The plug-in's connection; null without a plug-in.
TvkLoftBay::ObjectManager* libraryCloudConnection();

// Linked only into the ThreadSanitizer builds against the instrumented QtBase
// (scripts/build-tsan-qt), which is built without Vulkan. Debian's QtMultimedia was built against
// a QtGui with Vulkan and needs QWindow::vulkanInstance() (version Qt_6) from it; this library
// defines that one function under that version (qt_vulkan_standin.map) so the programs link and
// load. Vistrel never renders through Vulkan: a window has no Vulkan instance, as Qt answers for
// a window that was given none.

// The member function's symbol, defined as a plain function: `this` arrives as the first
// argument, the instance pointer is the result.
extern "C" void* vistrel_window_vulkan_instance(const void* window) __asm__("_ZNK7QWindow14vulkanInstanceEv");

extern "C" void* vistrel_window_vulkan_instance(const void*)
{
    return nullptr;
}

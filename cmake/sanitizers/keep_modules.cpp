// Linked into the program in the AddressSanitizer build only (VISTREL_SANITIZE). The leak check
// runs after main, when closing the X connection has already unloaded the GL driver: what the
// driver leaves behind is then reported from an unknown module, which no suppression can name
// (scripts/lsan.supp). The program's own definition takes the place of the C library's for
// every library it loads, so a closed module stays mapped and each report names its library.
extern "C" __attribute__((visibility("default"))) int dlclose(void*)
{
    return 0;
}

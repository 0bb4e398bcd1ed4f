// Installers: the engine's factories for installer instances. Animation installers
// ("translation", "turntable", ...) and output-driver installers ("qtgui") share this
// base; the scene and the output layer find them by name in one process-wide registry.
#pragma once
#include <cstdint>

// One row of an installer's parameter table; a table ends with {0, "", ""}.
struct tvkInstaller_parameter {
    int type;         // tvkParameter_type code
    const char* name; // exact name as scene files and panels use it
    const char* help; // hint text ("-hide-", "-limits,0,1-", ...)
};

class tvkInstaller
{
  public:
    explicit tvkInstaller(const char* name);
    tvkInstaller(const tvkInstaller&) = delete;
    tvkInstaller& operator=(const tvkInstaller&) = delete;

    // Virtual slots, in the order callers rely on.
    virtual ~tvkInstaller();
    virtual int version() const;
    virtual int return_type() const;
    // Bytes of one instance; the engine allocates them and hands them to create_instance.
    // The default holds the parameter slots of the default layout.
    virtual int instance_size() const;
    // Builds an instance inside memory (instance_size bytes) and returns it.
    virtual void* create_instance(void* ignored, void* memory);
    virtual void* upcast(void* instance);
    virtual const tvkInstaller_parameter* parameter_table() const;
    // Start of the parameter values inside an instance.
    virtual int parameter_offset() const;
    virtual bool has_object_specific_data() const;
    virtual int flags() const;

    // Where parameter index lives inside an instance (after the slots above, whose order
    // is fixed). The default is one 32-bit value per parameter from parameter_offset(), in
    // table order, as output drivers take them. false out of range.
    virtual bool parameter_layout(int index, int* offset, int* length) const;

    const char* get_name() const { return m_name; }
    // Rows of parameter_table() before its end marker.
    int parameter_count() const;
    // Index of a parameter by exact name, -1 when the table has none.
    int parameter_index(const char* name) const;

    // Typed write / read of one parameter of an instance. int, float and bool convert into
    // each other, colour and vector likewise (tvk_parameter_convert); type 10: value is the
    // char* itself and the instance keeps a heap copy, out receives a const char* owned by
    // the instance. false for an unknown name, an incompatible type or a value that does
    // not fit its slot; the instance is unchanged then.
    bool set_parameter(void* instance, const char* name, int type, const void* value) const;
    bool get_parameter(const void* instance, const char* name, int type, void* out) const;
    // Frees the strings an instance holds (the memory itself stays the caller's).
    void release_instance(void* instance) const;
    // Copies an instance into memory of instance_size() bytes, strings as new copies.
    void copy_instance(const void* from, void* to) const;

  protected:
    // Base part of a static installer: a zero word, then the installer tag.
    int32_t m_reserved = 0;
    int32_t m_tag = 0x20006;

  private:
    const char* m_name;
};

// Process-wide registry by name. Registering a name again replaces the earlier installer
// (the registry never owns or deletes installers). The animation installers are present
// from the start. Thread-safe.
void tvk_installer_register(const char* name, tvkInstaller* installer);
tvkInstaller* tvk_installer_find(const char* name);

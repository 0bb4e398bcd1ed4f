// Scene-language reader: turns scene text (".bip" scenes, job scenes, material files,
// importer output) into tvkScene_api calls on any builder.
//
// Results: false when the input cannot be read, ends inside a block or the stop request
// was seen (the caller's "parse failed"); true otherwise. A syntax error the reader
// recovered from still gives true but leaves the error text "line %d: ..." readable with
// tvk_error_get() (the caller's "critical parse errors"). Every read clears that text first.
//
// Calls the reader makes, beyond the obvious begin/end pairs:
//   shader in a material or light:  begin_shader(instance, type) ... end_shader(true);
//                                   set_material_shader(slot, last_shader())
//   "p" shader "type" { ... }:      begin_nested_shader(); begin_shader(...) ... end_shader(true);
//                                   h = last_shader(); end_nested_shader(); set_parameter("p", 11, &h)
//   sub "p" shader ...:             the same as above (the builder attaches a shader given to a
//                                   non-shader parameter as its sub-shader)
//   #define shader "n" "type" {..}: begin_shader("n", type) ... end_shader(true);
//                                   named_shader("n", last_shader())
// Values passed to set_parameter and add_list_value are only borrowed for the call: the
// receiver copies what it keeps (strings, arrays, array elements).
#pragma once
#include <cstddef>
#include <cstdio>

class tvkScene_api;

struct tvkScene_read_options {
    // Polled about every 64 KiB of input; true stops the read (result false).
    bool (*stop_requested)(void* data) = nullptr;
    void* stop_data = nullptr;
    // Declared type of a shader parameter (0 when unknown). Untyped values are converted to
    // it. nullptr uses the engine's shader definitions.
    int (*declared_type)(const char* shader_type, const char* parameter, void* data) = nullptr;
    void* declared_type_data = nullptr;
};

bool tvk_scene_read_file(tvkScene_api* builder, const char* path);
bool tvk_scene_read_file(tvkScene_api* builder, const char* path, const tvkScene_read_options& options);
// Reads the stream to its end; `name` is used in messages.
bool tvk_scene_read_stream(tvkScene_api* builder, FILE* stream, const char* name);
bool tvk_scene_read_stream(tvkScene_api* builder, FILE* stream, const char* name,
                           const tvkScene_read_options& options);
bool tvk_scene_read_memory(tvkScene_api* builder, const char* text, size_t size, const char* name);
bool tvk_scene_read_memory(tvkScene_api* builder, const char* text, size_t size, const char* name,
                           const tvkScene_read_options& options);

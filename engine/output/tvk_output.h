// A scene's outputs: what a render delivers its image to.
//
// An output is (name or file path, type, data) with typed parameters. Types: the image
// files "jpeg", "png", "tiff8", "tiff", "exr" (data "rgb", "rgba", "z", "n", and
// "f<first>-<last>" pixel-buffer channels for "png"), "texture" (the image goes into the
// image cache under its name), the post effect "tvk_bloom", and every driver type
// registered for the scene (tvk_register_output). Names and paths are used literally.
//
// Which declarations a render opens follows the options' output flags: 0x4 the outputs
// the program declared (tvk_output_declare or the declaration API), otherwise with 0x2 (the
// keep-outputs state of a user's job-scene render) the outputs the scene file declared;
// 0x40 opens drivers only; a program-declared "tvk_bloom" acts only with 0x8. Without 0x2
// and 0x4 nothing opens: a scene's own output statements are data, never a place the
// engine writes to on its own. Opening writes nothing either: files are written by
// tvk_output_save_images alone.
//
// Per frame: init (or begin to continue the previous frame's outputs) → blocks → end;
// save_images writes the files of the finished image; exit ends and releases everything
// and forgets the program's declarations.
#pragma once

class tvkImage_cache;
class tvkScene;
class tvkScene_api;
struct tvkImage_block;
struct tvkImage_frame;

// Whether outputs of the type are image files written under their name (a path).
bool tvk_output_type_is_file(const char* type);
// Declares an output. false with a warning for an unknown type, data a type cannot
// write, or an empty name; the declaration is then not kept.
bool tvk_output_declare(tvkScene* scene, const char* name, const char* type, const char* data);
// A parameter of the output declared last (type codes 3 float, 7 boolean, 10 string, ...).
bool tvk_output_declare_parameter(tvkScene* scene, const char* name, int type, const void* value);
// The declaration back end of the scene's render (outputs and the pixel buffer); owned by
// the scene's outputs.
tvkScene_api* tvk_output_declaration_api(tvkScene* scene);

// Opens the declared outputs for a new image of the options' size (drivers: open). A
// driver that fails to open is dropped with a warning; the render goes on. false when
// nothing could be opened.
bool tvk_output_init(tvkScene* scene);
// Continues the outputs of the previous frame (drivers are opened again for the frame);
// opens them as init does when none are kept.
bool tvk_output_begin(tvkScene* scene);
// Ends a frame and keeps the outputs (drivers: end_frame).
void tvk_output_end(tvkScene* scene);
// Ends and releases every output and forgets the program's declarations.
void tvk_output_exit(tvkScene* scene);
// Writes the files (and textures) of the finished image. true when every one was
// written; a failed file is reported, and nothing is left under its name.
bool tvk_output_save_images(tvkScene* scene);
// Asks every open driver whether to stop: tvkOUTPUT_ABORT (4), tvkOUTPUT_SAVE_AND_STOP (5)
// or tvkOUTPUT_NO_EVENT (0). The caller acts on it (stop request, save request).
int tvk_output_check_input(tvkScene* scene);

// Rendered pixels to the outputs: a block with pixel_stride floats per pixel (drivers get
// put_block; blocks reaching outside the opened image are cut to it).
void tvk_output_put_block(tvkScene* scene, tvkImage_block* block, int pixel_stride);
// One value for a block's rectangle (preview pass): drivers' put_constant_block.
void tvk_output_put_constant_block(tvkScene* scene, tvkImage_block* block, int pixel_stride);
// A whole image (channels_per_pixel floats a pixel) as a preview to the drivers, or as the
// final pixels to every output. The forms without a scene act on the calling thread's
// scene.
void tvk_show_block(tvkScene* scene, const tvkImage_frame* frame);
void tvk_output_block(tvkScene* scene, const tvkImage_frame* frame);
void tvk_show_block(const tvkImage_frame* frame);
void tvk_output_block(const tvkImage_frame* frame);

// Where "texture" outputs go (not owned; nullptr: texture outputs fail).
void tvk_output_set_image_cache(tvkScene* scene, tvkImage_cache* cache);
// Number of outputs currently open (drivers, files, textures, effects).
int tvk_output_open_count(tvkScene* scene);
// Number of open drivers: outputs that can answer tvk_output_check_input.
int tvk_output_driver_count(tvkScene* scene);
// Whether the outputs opened last left out their files (and textures) for want of memory for
// the image ("no files will be written"); tvk_output_save_images then answers false.
bool tvk_output_files_dropped(tvkScene* scene);
// Releases everything the scene's outputs hold now (the scene releases it as it ends).
void tvk_output_release(tvkScene* scene);

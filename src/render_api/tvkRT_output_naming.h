// Names of what a final render writes: the engine file type of each image format, the
// output path of a still image or an animation frame, the frame-name template, and the
// title under which an image is announced. Pure functions; the scene writer uses the same
// rules for job scenes.
#pragma once
#include <string>

struct VRender_parm;

// Engine file type, data type and file extension of an image format code. false (nothing
// written) for a format that declares no image file (4 and every unknown code). Each text
// is at most 6 bytes with its terminator. data is "rgba" only with alpha and not for JPEG.
// extension may be null; for a format without a file type it receives "tif".
bool tvkRT_output_file_type(int format, bool alpha, char type[6], char data[6], char extension[6] = nullptr);

// Frame-name templates come from users and scene files, so they are never handed to printf.
// A template may hold one integer conversion ("%d" with flags "-+ 0" and a width of at most
// two digits, such as "%04d") and any number of "%%". Any other '%' sequence, or a second
// conversion, makes the whole text literal; literal reports that (when not null) and warn
// prints a warning then.
std::string tvkRT_format_frame_name(const std::string& pattern, int number, bool warn = true,
                                    bool* literal = nullptr);

// A frame-name template as the render API reads it: the texts before and after the frame
// number (each "%%" read as one '%') and the number's flags and width. The writer, the
// dialog's Name field and the video encoder's search for the frames all read templates here.
struct tvkRT_frame_template {
    bool valid = false;    // only "%%" and at most one conversion
    bool numbered = false; // holds the conversion
    std::string before, after;
    std::string flags_width; // between "%" and "d"
};
tvkRT_frame_template tvkRT_read_frame_template(const std::string& pattern);

// The template for a name typed by a user: the first conversion the writer takes stays the
// frame number, "%%" stays, and every other '%' is doubled so it is written as it stands.
// A valid template comes back unchanged, so applying this again changes nothing.
std::string tvkRT_frame_template_of(const std::string& typed);

// folder + "/" + name ("/" is not doubled; an empty folder gives the name alone).
std::string tvkRT_join_output_path(const std::string& folder, const std::string& name);
// The output path of the record: the file name of a still, the frame template of an animation.
std::string tvkRT_output_path(const VRender_parm& parm);
// The path of animation frame `frame`.
std::string tvkRT_frame_output_path(const VRender_parm& parm, int frame);

// The title of an image: its file name without extension (an animation also drops the
// frame number's dot part), the frame number put into a template without one, then
// " (Animation frame i / last)". A background or queued job keeps the text "%d" in place of
// the frame number.
std::string tvkRT_image_title(const std::string& path, const VRender_parm& parm, int frame, int last_frame);

// The icon line of scene and material files: "icon bX" followed by the lower-case hex of
// the icon bytes ('0' then a PNG file), nothing else on the line. Two kinds of readers
// exist in the program and both must understand what we write (see the decoders below).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Icons above this size are not written: line readers stop at 512 000 characters.
constexpr size_t tvk_icon_line_max_bytes = 255000;

// The line (without newline) for `data`; empty when the icon is too big or empty.
std::string tvk_icon_line_encode(const unsigned char* data, size_t size);

// Reader of scene thumbnails: hex from index 7 to the end of the line or to the first "//"
// after position 0; the first decoded byte must be '0' and is dropped. Returns the image
// bytes, empty when the line is no icon line or does not decode.
std::vector<unsigned char> tvk_icon_line_decode_image(const std::string& line);
// Reader of file previews: the line begins "icon bX", has at least 10 characters,
// characters 7-8 form a decimal number, hex data from character 9 where characters that
// are not hex digits are skipped. Returns the image bytes or empty.
std::vector<unsigned char> tvk_icon_line_decode_preview(const std::string& line);
// What the scene reader hands to tvkScene_api::icon: all bytes after "icon bX" ('0' + image).
std::vector<unsigned char> tvk_icon_line_decode_data(const std::string& line);

// Typed parameter values as parameter blocks hold them: conversion between compatible
// types and the text form of defaults. Shared by shader blocks, installer blocks and the
// options keywords, so every path converts the same way.
#pragma once

// Converts one value of from_type into to_type. Representations are those of a parameter
// block: int and bool are int32, float is float, colour 3 floats, vector 3 doubles,
// window 4 floats, region 4 ints, matrix 16 doubles. int, float and bool convert into each
// other (float → int truncates toward zero; anything non-zero → bool 1); colour and vector
// convert into each other; other types only copy onto themselves. Strings, shaders and
// arrays are not handled here (ownership belongs to the block's owner). false when the
// types are not compatible or a pointer is null; to is untouched then.
bool tvk_parameter_convert(int to_type, void* to, int from_type, const void* from);

// Parses the text form of a default ("0.8 0.8 0.8", "1", "2.5") into a value of type.
// Needs exactly as many numbers as the type has components; false otherwise.
bool tvk_parameter_parse_text(int type, const char* text, void* out);

// true for the types tvk_parameter_convert and tvk_parameter_parse_text handle.
bool tvk_parameter_is_plain(int type);

// Reads one decimal number at text after optional blanks, independent of the process
// locale (a GUI may run with a decimal comma). end receives the first character after it.
// false when no number starts there or it is out of the double range.
bool tvk_parse_double(const char* text, const char** end, double* out);

// Resampling of engine image pixels to a requested size, and letterboxing of 8-bit images
// into a 32-bit buffer laid out like a little-endian ARGB QImage.
//
// All buffers are tightly packed pixel rows; the caller owns and sizes them.
#pragma once
#include <cstddef>
#include <cstdint>

// Radiance RGBE (4 bytes a pixel) decoded to 3 floats a pixel.
void image_scale_rgbe_to_rgb32f(const unsigned char* source, float* destination, uint32_t sourceWidth,
                                uint32_t sourceHeight, uint32_t destinationWidth, uint32_t destinationHeight);
void image_scale_rgb32f(const float* source, float* destination, uint32_t sourceWidth, uint32_t sourceHeight,
                        uint32_t destinationWidth, uint32_t destinationHeight);
void image_scale_rgb8(const unsigned char* source, unsigned char* destination, uint32_t sourceWidth,
                      uint32_t sourceHeight, uint32_t destinationWidth, uint32_t destinationHeight);
void image_scale_rgba8(const unsigned char* source, unsigned char* destination, uint32_t sourceWidth,
                       uint32_t sourceHeight, uint32_t destinationWidth, uint32_t destinationHeight);

// Decodes RGBE pixels to float RGB one for one (no filtering), with the same tables as
// image_scale_rgbe_to_rgb32f: channel = (mantissa + 0.5) x 2^(exponent - 136), black at 0.
void image_decode_rgbe_to_rgb32f(const unsigned char* source, float* destination, size_t pixelCount);

// Centres a w x h image in a W x H box of 4-byte B, G, R, A pixels with zero margins.
// False (nothing written) when the box is smaller than the image either way.
bool image_pad_rgb8_to_bgra8(const unsigned char* source, unsigned char* destination, uint32_t sourceWidth,
                             uint32_t sourceHeight, uint32_t boxWidth, uint32_t boxHeight);
bool image_pad_rgba8_to_bgra8(const unsigned char* source, unsigned char* destination, uint32_t sourceWidth,
                              uint32_t sourceHeight, uint32_t boxWidth, uint32_t boxHeight);
